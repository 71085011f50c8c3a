/*
 * Finds the desktop entry of an application ID in the XDG data directories, and reads from such an
 * entry the icon to show. applicationPath() yields a path that icon() can take; icon() hands the
 * file's bytes to iconName() and turns the name it gets into a QIcon. Nothing is remembered
 * between calls, so each one looks at the disk again.
 */
#include "platform/linux/XdgAppCatalogue.h"

#include "platform/linux/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace velmora {
namespace {

constexpr qint64 kMaxEntryBytes = 1024 * 1024; // desktop entries are a few kilobytes

// Icons that are not in a theme may still be in the legacy pixmaps folders.
QIcon legacyPixmap(const QString& name) {
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        for (const char* suffix : {".png", ".svg", ".xpm"}) {
            const QString file = dir + QStringLiteral("/pixmaps/") + name + QLatin1String(suffix);
            if (QFileInfo(file).isFile()) return QIcon(file);
        }
    }
    return {};
}

} // namespace

std::optional<QString> XdgAppCatalogue::applicationPath(const QString& appID) const {
    // The ID becomes part of a file name, so a slash or ".." could lead out of the applications
    // folder. Single dots are fine: "org.gnome.Maps" passes, "a..b" does not.
    if (appID.isEmpty() || appID.contains(u'/') || appID.contains(QStringLiteral("..")) ||
        appID.contains(QChar(0)))
        return std::nullopt;
    const QString path =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                               QStringLiteral("applications/") + appID + QStringLiteral(".desktop"));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

QIcon XdgAppCatalogue::icon(const QString& path) const {
    QFile file(path);
    QString name;
    // A file that cannot be opened leaves the name empty, which ends at the generic icon below.
    if (file.open(QIODevice::ReadOnly)) name = iconName(file.read(kMaxEntryBytes));

    QIcon icon;
    if (!name.isEmpty()) {
        if (QDir::isAbsolutePath(name)) {
            // A QIcon made from a missing file is not null, so without this check the generic icon
            // would not step in.
            if (QFileInfo(name).isFile()) icon = QIcon(name);
        } else {
            icon = QIcon::fromTheme(name);
            if (icon.isNull()) icon = legacyPixmap(name);
        }
    }
    if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    return icon;
}

QString XdgAppCatalogue::iconName(const QByteArray& desktopEntry) {
    bool inMainGroup = false;
    for (const QByteArray& raw : desktopEntry.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const qsizetype eq = line.indexOf('=');
        // The key must match whole: "Icon = foo" gives "foo", while a translated "Icon[de]" is
        // passed over. The first match wins.
        if (eq < 0 || line.first(eq).trimmed() != "Icon") continue;
        return unescapeDesktopEntryValue(QString::fromUtf8(line.sliced(eq + 1).trimmed()));
    }
    return {};
}

} // namespace velmora
