/*
 * Splits the text into lines and classifies each one, noting for an entry its full key and the
 * byte range of its value. Reading decodes that range anew each time, and editing replaces only
 * that range, which is how the rest of the line survives. text() joins the stored bytes again, so
 * they are the one source of truth and the kind, key and offsets must be kept in step with them.
 * The escaping helpers work in pairs: what encode() writes, unescapedValue() and typedValue() turn
 * back when the value is read.
 */
#include "platform/linux/desktop/IniDocument.h"

#include "platform/KeyValueStore.h"

#include <QLocale>

namespace velmora {
namespace {

// No '\n' here, since lines are split before this is asked.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// A key or section name as QSettings escapes it: '\' stands for '/', "%XX" and "%UXXXX" for
// other characters.
QString unescapedKey(QStringView text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\') {
            out += u'/';
            continue;
        }
        // The capital U selects the four-digit form: "%20" is a space, "%U20AC" the euro sign. A
        // '%' without enough hex digits after it is kept as an ordinary character.
        const bool wide = c == u'%' && i + 1 < text.size() && text[i + 1] == u'U';
        const qsizetype digits = wide ? 4 : 2;
        const qsizetype from = i + (wide ? 2 : 1);
        if (c == u'%' && from + digits <= text.size()) {
            int code = 0;
            bool ok = true;
            for (qsizetype k = 0; k < digits && ok; ++k) {
                const int d = hexDigit(text[from + k]);
                ok = d >= 0;
                // A bad digit adds -1 here, but `ok` is then false and the code is thrown away.
                code = code * 16 + d;
            }
            if (ok) {
                out += QChar(char16_t(code));
                // Stops on the last digit, as the loop's own step moves past it. In "a%20b" the
                // '%' is at 1, so i becomes 3 and 'b' comes next.
                i = from + digits - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// The value text after '=' the way QSettings reads it: quotes group, backslash escapes work
// everywhere, a ';' outside quotes starts a comment and whitespace outside quotes at either end
// is dropped. `end` is set to just past the last character that belongs to the value.
QString unescapedValue(QStringView text, qsizetype& end) {
    QString out;
    // `kept` and `end` move together: one marks the last significant character in the output, the
    // other its place in the input.
    qsizetype kept = 0; // length of `out` without unquoted trailing whitespace
    bool quoted = false;
    end = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quoted && c == u';') break;
        // The quote itself is dropped but counts as significant, so blanks inside it survive. For
        // `"a "  ; x` the closing quote sets kept to 2 and end to 4; the two blanks after it are
        // added to `out` and cut off again at the end.
        if (c == u'"') {
            quoted = !quoted;
            kept = out.size();
            end = i + 1;
            continue;
        }
        // A backslash that ends the text has nothing to escape and is taken literally.
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar e = text[++i];
            switch (e.unicode()) {
            case 'a':
                out += u'\a';
                break;
            case 'b':
                out += u'\b';
                break;
            case 'f':
                out += u'\f';
                break;
            case 'n':
                out += u'\n';
                break;
            case 'r':
                out += u'\r';
                break;
            case 't':
                out += u'\t';
                break;
            case 'v':
                out += u'\v';
                break;
            case 'x': {
                int code = 0, n = 0;
                // Takes at most four hex digits, so the code fits one UTF-16 unit. "\x41g" gives
                // 'A' and then 'g'.
                while (n < 4 && i + 1 < text.size() && hexDigit(text[i + 1]) >= 0) {
                    code = code * 16 + hexDigit(text[++i]);
                    ++n;
                }
                out += QChar(char16_t(code));
                break;
            }
            default:
                if (e >= u'0' && e <= u'7') {
                    // Octal, with up to three digits counting the one already read: "\101" is 'A'.
                    int code = e.unicode() - '0', n = 1;
                    while (n < 3 && i + 1 < text.size() && text[i + 1] >= u'0' && text[i + 1] <= u'7') {
                        code = code * 8 + (text[++i].unicode() - '0');
                        ++n;
                    }
                    out += QChar(char16_t(code));
                } else {
                    out += e; // \" \' \\ \? and anything else stand for themselves
                }
            }
            // An escaped character is significant even when it is whitespace, so a final "\t"
            // outside quotes is not trimmed.
            kept = out.size();
            end = i + 1;
            continue;
        }
        if (!quoted && out.isEmpty() && c.isSpace()) continue; // leading blank
        out += c;
        if (quoted || !c.isSpace()) {
            kept = out.size();
            end = i + 1;
        }
    }
    out.truncate(kept);
    return out;
}

// A read value: text, or an UnreadValue (as written) for QSettings' typed forms; "@@" escapes a
// leading '@'.
QVariant typedValue(const QString& text, QStringView written) {
    if (!text.startsWith(u'@')) return text;
    if (text.startsWith(QLatin1String("@@"))) return text.mid(1);
    return QVariant::fromValue(UnreadValue{written.toString()});
}

QByteArray escapedString(QString s) {
    if (s.startsWith(u'@')) s.prepend(u'@'); // a leading '@' would read as a typed value
    // Blanks at either end would be trimmed on reading, a ';' would start a comment and a bare ','
    // would make QSettings read a list, so any of these forces quotes.
    bool plain = !s.isEmpty() && !s.front().isSpace() && !s.back().isSpace();
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c == u'"' || c == u'\\' || c == u';' || c == u',') plain = false;
    if (plain || s.isEmpty()) return s.toUtf8();
    QByteArray out = "\"";
    bool afterHex = false; // a hex digit right after "\xN" would be read as part of it
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        const bool hex = afterHex && hexDigit(c) >= 0;
        afterHex = false;
        switch (u) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20 || hex) {
                // For U+0001 followed by 'b', a plain 'b' would read back as "\x1b". It is written
                // "\x1\x62" instead, and the flag is set again for the character after it.
                out += "\\x" + QByteArray::number(u, 16);
                afterHex = true;
            } else {
                out += QString(c).toUtf8();
            }
        }
    }
    return out + '"';
}

} // namespace

IniDocument::IniDocument(const QByteArray& text) {
    if (text.isEmpty()) return;
    QList<QByteArray> raw = text.split('\n');
    // Text that ends in a newline splits into one empty piece too many, which is dropped; the flag
    // lets text() put the newline back.
    m_endsWithNewline = text.endsWith('\n');
    if (m_endsWithNewline) raw.removeLast();
    QString section;
    for (QByteArray& bytes : raw) {
        Line line = parseLine(std::move(bytes), section);
        // Lines are parsed in order because an entry's full key depends on the last header above
        // it.
        if (line.kind == Kind::section) section = line.key;
        m_lines.push_back(std::move(line));
    }
}

IniDocument::Line IniDocument::parseLine(QByteArray bytes, const QString& section) {
    Line line;
    line.bytes = std::move(bytes);
    const QString text = QString::fromUtf8(line.bytes);
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.isEmpty()) return line;
    if (trimmed.startsWith(u';') || trimmed.startsWith(u'#')) {
        line.kind = Kind::comment;
        return line;
    }
    if (trimmed.startsWith(u'[')) {
        const qsizetype close = trimmed.indexOf(u']');
        if (close < 0) {
            line.kind = Kind::stray;
            return line;
        }
        line.kind = Kind::section;
        // Text after the ']' is ignored for the name but stays in the line's bytes.
        line.key = unescapedKey(trimmed.mid(1, close - 1).trimmed());
        // The empty name makes "[General]" and the lines before any header the same section
        // everywhere else.
        if (line.key.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) line.key.clear();
        return line;
    }
    // Searched in the bytes and not in the decoded text, because valueAt and valueEnd are byte
    // offsets.
    const qsizetype eq = line.bytes.indexOf('=');
    const QString key = eq > 0 ? unescapedKey(QString::fromUtf8(line.bytes.left(eq)).trimmed()) : QString();
    if (key.isEmpty()) {
        line.kind = Kind::stray;
        return line;
    }
    line.kind = Kind::entry;
    line.key = section.isEmpty() ? key : section + u'/' + key;
    qsizetype at = eq + 1;
    // Stops at '\r' so that an empty value in a CRLF line ends before it. In "k=\r" both offsets
    // are 2, and a new value goes in ahead of the '\r'.
    while (at < line.bytes.size() && isBlank(line.bytes[at]) && line.bytes[at] != '\r')
        ++at;
    line.valueAt = at;
    qsizetype end = 0;
    const QString rest = QString::fromUtf8(line.bytes.mid(at));
    // Called only for `end`; the decoded text is not kept.
    unescapedValue(rest, end);
    // `end` counts UTF-16 units and is turned back into bytes. In "k= é ; c" the value starts at 3
    // and is one unit long but two bytes, so valueEnd is 5.
    line.valueEnd = at + rest.left(end).toUtf8().size();
    return line;
}

QByteArray IniDocument::text() const {
    QByteArray out;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        out += m_lines[i].bytes;
        if (i + 1 < m_lines.size() || m_endsWithNewline) out += '\n';
    }
    return out;
}

QStringList IniDocument::keys() const {
    QStringList out;
    for (const Line& line : m_lines)
        if (line.kind == Kind::entry && !out.contains(line.key)) out << line.key;
    return out;
}

std::optional<size_t> IniDocument::lastLineOf(const QString& key) const {
    // Searches backwards so that the last duplicate is found. value() and setValue() both rely on
    // this, so a write lands on the line that is read.
    for (size_t i = m_lines.size(); i-- > 0;)
        if (m_lines[i].kind == Kind::entry && m_lines[i].key == key) return i;
    return std::nullopt;
}

QVariant IniDocument::value(const QString& key) const {
    const auto at = lastLineOf(key);
    if (!at) return {};
    const Line& line = m_lines[*at];
    qsizetype end = 0;
    const QString written = QString::fromUtf8(line.bytes.mid(line.valueAt, line.valueEnd - line.valueAt));
    return typedValue(unescapedValue(written, end), written);
}

QByteArray IniDocument::encode(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? "true" : "false";
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest digits that still read back as the same number.
        return QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        // Goes out exactly as it was read, without escaping, so a typed value passed from value()
        // to setValue() keeps its form.
        if (value.typeId() == qMetaTypeId<UnreadValue>()) return value.value<UnreadValue>().text.toUtf8();
        return escapedString(value.toString());
    }
}

size_t IniDocument::insertionPoint(const QString& section) const {
    // The last block of the section: [General] and the lines before any header both hold the
    // top-level keys; a [General] header is preferred when there is one.
    std::optional<size_t> header;
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Kind::section && m_lines[i].key == section) header = i;
    // Stands for "no such section", but a section whose last entry ends the file gives the same
    // number, so setValue() has to tell the two apart.
    if (!header && !section.isEmpty()) return m_lines.size();
    size_t begin = header ? *header + 1 : 0;
    size_t end = begin;
    while (end < m_lines.size() && m_lines[end].kind != Kind::section)
        ++end;
    // Inserting after the last entry leaves the blank lines and comments that close the block
    // below the new key. For "[a]", "x=1", "", "[b]" and section "a" the result is 2.
    for (size_t i = end; i-- > begin;)
        if (m_lines[i].kind == Kind::entry) return i + 1;
    // Without entries the key goes right under the header, or, for top-level keys with no header,
    // just before the first section.
    return header ? begin : end;
}

void IniDocument::setValue(const QString& key, const QVariant& value) {
    const QByteArray encoded = encode(value);
    if (const auto at = lastLineOf(key)) {
        Line& line = m_lines[*at];
        line.bytes = line.bytes.left(line.valueAt) + encoded + line.bytes.mid(line.valueEnd);
        // The offsets must follow the new bytes, or the next read would cut the value wrongly.
        // Setting 25 in "k=1 ; c" gives "k=25 ; c" and moves valueEnd from 3 to 4.
        line.valueEnd = line.valueAt + encoded.size();
        return;
    }
    // Only the first '/' separates the section: "a/b/c" is key "b/c" in section "a", written as
    // "b\c".
    const qsizetype slash = key.indexOf(u'/');
    const QString section = slash < 0 ? QString() : key.left(slash);
    const QString name = slash < 0 ? key : key.mid(slash + 1);
    size_t at = insertionPoint(section);
    if (!section.isEmpty() && (at == m_lines.size())) {
        bool present = false;
        for (const Line& l : m_lines)
            present = present || (l.kind == Kind::section && l.key == section);
        if (!present) {
            Line header = parseLine('[' + section.toUtf8() + ']', {});
            // Sets the new section off with a blank line, unless the file is empty or already ends
            // with one.
            if (!m_lines.empty() && !m_lines.back().bytes.trimmed().isEmpty()) m_lines.push_back(Line{});
            m_lines.push_back(std::move(header));
            // The header, and perhaps a blank line, were appended, so the earlier position is out
            // of date.
            at = m_lines.size();
        }
    }
    QByteArray bytes = name.toUtf8();
    bytes.replace('/', '\\');
    // Parsed like a line from a file, so its key and offsets follow the same rules.
    Line line = parseLine(bytes + '=' + encoded, section);
    if (at == m_lines.size()) m_endsWithNewline = true; // a line added at the end is a whole line
    m_lines.insert(m_lines.begin() + qsizetype(at), std::move(line));
}

void IniDocument::remove(const QString& key) {
    // All duplicates go at once; otherwise an earlier one would come into force.
    const auto removed =
        std::erase_if(m_lines, [&key](const Line& l) { return l.kind == Kind::entry && l.key == key; });
    if (removed == 0) return;
    // The key's section, left with nothing but blank lines, goes too; at the end of the file, so
    // do the blank lines before it.
    const qsizetype slash = key.indexOf(u'/');
    if (slash < 0) return;
    const QString section = key.left(slash);
    size_t i = 0;
    // Goes block by block, a block being a header and the lines up to the next one. Lines before
    // the first header form a block that never counts as empty.
    while (i < m_lines.size()) {
        size_t end = i + 1;
        bool empty = m_lines[i].kind == Kind::section && m_lines[i].key == section;
        for (; end < m_lines.size() && m_lines[end].kind != Kind::section; ++end)
            empty = empty && m_lines[end].kind == Kind::blank;
        if (!empty) {
            i = end;
            continue;
        }
        size_t begin = i;
        // With "x=1", "", "[s]" left, the last block starts at 2 and reaches the end, so begin
        // moves back to 1 and only "x=1" remains.
        while (end == m_lines.size() && begin > 0 && m_lines[begin - 1].kind == Kind::blank)
            --begin;
        m_lines.erase(m_lines.begin() + qsizetype(begin), m_lines.begin() + qsizetype(end));
        // The block that followed has moved here, so it is examined next.
        i = begin;
    }
}

std::vector<int> IniDocument::strayLines() const {
    std::vector<int> out;
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Kind::stray) out.push_back(int(i) + 1);
    return out;
}

} // namespace velmora
