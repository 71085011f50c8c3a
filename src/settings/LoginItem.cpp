#include "settings/LoginItem.h"

#include "platform/linux/desktop/DesktopEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace velmora {

namespace {

const QString kEntryName = QStringLiteral("org.velmora.Velmora.desktop");

QString escapeValue(const QString& value) {
    QString out;
    out.reserve(value.size() + 8);
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

struct EntryKeys {
    QString exec;
    bool hidden = false;
};

// The unlocalised Exec and Hidden keys of the [Desktop Entry] group.
EntryKeys readEntry(const QByteArray& text) {
    EntryKeys keys;
    bool inMainGroup = false;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QStringLiteral("Exec"))
            keys.exec = unescapeDesktopEntryValue(value);
        else if (key == QStringLiteral("Hidden"))
            keys.hidden = value == QStringLiteral("true");
    }
    return keys;
}

// The Exec value that runs `program` with no arguments, quoted and escaped so that any path
// survives.
QString execValue(const QString& program) {
    // Inside a quoted argument ", `, $ and \ take a backslash; % is always doubled. The value's own
    // string escapes come on top of that.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        if (c == u'%') quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    return escapeValue(quoted);
}

// The program that an Exec value runs: its first argument, unquoted.
QString programOfExec(const QString& execValue) {
    // `execValue` has its string escapes undone already (readEntry), as the Exec key is read.
    QString program;
    qsizetype i = 0;
    while (i < execValue.size() && execValue[i] == u' ')
        ++i;
    if (i < execValue.size() && execValue[i] == u'"') {
        for (++i; i < execValue.size(); ++i) {
            QChar c = execValue[i];
            if (c == u'"') break;
            if (c == u'\\' && i + 1 < execValue.size()) c = execValue[++i];
            program += c;
        }
        if (i >= execValue.size()) return {}; // unterminated quote: not a valid Exec
    } else {
        for (; i < execValue.size() && execValue[i] != u' '; ++i)
            program += execValue[i];
    }
    program.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return program;
}

} // namespace

LoginItem::LoginItem(QString programPath, QString entryPath)
    : m_programPath(std::move(programPath)), m_entryPath(std::move(entryPath)) {}

LoginItem LoginItem::forThisProgram() {
    return LoginItem(QCoreApplication::applicationFilePath(), defaultEntryPath());
}

QString LoginItem::defaultEntryPath() {
    // The base directory rules: an unset, empty or relative XDG_CONFIG_HOME means ~/.config.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(config + QStringLiteral("/autostart/") + kEntryName);
}

bool LoginItem::isEnabled() const {
    QFile file(m_entryPath);
    // An entry is a few hundred bytes; a huge file there is not ours.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024) return false;
    const EntryKeys keys = readEntry(file.readAll());
    return !keys.hidden && !m_programPath.isEmpty() && programOfExec(keys.exec) == m_programPath;
}

bool LoginItem::setEnabled(bool enabled) {
    if (!enabled) {
        QFile::remove(m_entryPath);
        return isEnabled();
    }
    QDir().mkpath(QFileInfo(m_entryPath).absolutePath());
    QSaveFile file(m_entryPath);
    if (file.open(QIODevice::WriteOnly)) {
        const QString text =
            QStringLiteral("[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Velmora\n"
                           "Comment=Live activities and the media keys at the top of the screen\n"
                           "Exec=%1\n"
                           "Icon=org.velmora.Velmora\n"
                           "Terminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n")
                .arg(execValue(m_programPath));
        file.write(text.toUtf8());
        file.commit();
    }
    return isEnabled();
}

} // namespace velmora
