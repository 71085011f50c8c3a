/*
 * Undoes the string escapes of a desktop entry value in one pass from left to right.
 */
#include "platform/linux/desktop/DesktopEntry.h"

namespace velmora {

QString unescapeDesktopEntryValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        // Steps over the escaped character too, so an escaped backslash followed by n gives a
        // backslash and an n, not a newline.
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        default:
            out += c, out += next;
            break;
        }
    }
    return out;
}

} // namespace velmora
