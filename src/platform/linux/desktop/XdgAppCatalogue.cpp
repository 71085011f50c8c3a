/*
 * Finds an application's desktop entry by its id and draws the icon the entry names.
 * applicationPath() gives the path of the .desktop file; icon() reads that file, takes the name
 * with iconName() and looks it up with iconFile(), unless it is already an absolute path.
 * readIcon() draws the image into a transparent square. If a step fails, a generic executable icon
 * is tried, and the result is null when that fails too.
 */
#include "platform/linux/desktop/XdgAppCatalogue.h"

#include "platform/linux/desktop/DesktopEntry.h"
#include "platform/linux/desktop/IconTheme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QStandardPaths>
#include <QSvgRenderer>

namespace velmora {
namespace {

constexpr qint64 kMaxEntryBytes = 1024 * 1024; // desktop entries are a few kilobytes

// An icon file drawn into a square of `pixels`, its aspect kept. Read with the format its name
// gives: without one, Qt asks every installed image plugin, loading each for good.
QImage readIcon(const QString& file, int pixels) {
    QImage square(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // Null when pixels is not positive or the memory cannot be had.
    if (square.isNull()) return {};
    square.fill(Qt::transparent);
    const QByteArray suffix = QFileInfo(file).suffix().toLower().toLatin1();
    if (suffix == "svg" || suffix == "svgz") {
        QSvgRenderer renderer(file);
        if (!renderer.isValid()) return {};
        // Without this the drawing would be stretched to fill the square.
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        QPainter painter(&square);
        renderer.render(&painter);
        return square;
    }
    QImageReader reader(file, suffix);
    // A file without a suffix names no format, so detection stays on for it.
    if (!suffix.isEmpty()) reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    // Lets a large image be scaled down as it is read: 512×256 for 64 pixels is read as 64×32. If
    // the size is not known beforehand, drawImage() below does the scaling.
    const QSize stored = reader.size();
    if (stored.isValid() && (stored.width() > pixels || stored.height() > pixels))
        reader.setScaledSize(stored.scaled(pixels, pixels, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull()) return {};
    // Taken from the image as read, since the automatic transform may have swapped width and
    // height. 64×32 in a square of 64 is drawn at (0, 16), and a smaller image is enlarged.
    const QSize shown = image.size().scaled(pixels, pixels, Qt::KeepAspectRatio);
    QPainter painter(&square);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint((pixels - shown.width()) / 2, (pixels - shown.height()) / 2), shown),
                      image);
    return square;
}

QStringList themeBases() {
    QStringList bases = QIcon::themeSearchPaths();
    bases.removeAll(QString());
    return bases;
}

// The file of a themed icon; icons that are not in a theme may still be in the legacy pixmaps
// folders.
QString iconFile(const QString& name, int pixels) {
    const QString themed = findThemeIcon(name, pixels, QIcon::themeName(), themeBases());
    // A name with a slash is not tried below, where it could lead out of the pixmaps folder.
    if (!themed.isEmpty() || name.contains(u'/')) return themed;
    // The folder order comes before the suffix order: an .xpm in an earlier folder wins over a
    // .png in a later one.
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        for (const char* suffix : {".png", ".svg", ".xpm"}) {
            const QString file = dir + QStringLiteral("/pixmaps/") + name + QLatin1String(suffix);
            if (QFileInfo(file).isFile()) return file;
        }
    }
    return {};
}

} // namespace

std::optional<QString> XdgAppCatalogue::applicationPath(const QString& appID) const {
    // The id becomes part of a file name, so one that could lead out of the applications folder is
    // refused.
    if (appID.isEmpty() || appID.contains(u'/') || appID.contains(QStringLiteral("..")) ||
        appID.contains(QChar(0)))
        return std::nullopt;
    const QString path =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                               QStringLiteral("applications/") + appID + QStringLiteral(".desktop"));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

QImage XdgAppCatalogue::icon(const QString& path, int pixels) const {
    QFile file(path);
    QString name;
    // A file that cannot be opened leaves the name empty, which leads to the generic icon.
    if (file.open(QIODevice::ReadOnly)) name = iconName(file.read(kMaxEntryBytes));

    QImage icon;
    if (!name.isEmpty()) {
        if (QDir::isAbsolutePath(name)) {
            if (QFileInfo(name).isFile()) icon = readIcon(name, pixels);
        } else if (const QString found = iconFile(name, pixels); !found.isEmpty()) {
            icon = readIcon(found, pixels);
        }
    }
    // Also reached when an icon file was found but could not be decoded.
    if (icon.isNull()) {
        const QString generic = iconFile(QStringLiteral("application-x-executable"), pixels);
        if (!generic.isEmpty()) icon = readIcon(generic, pixels);
    }
    return icon;
}

QString XdgAppCatalogue::iconName(const QByteArray& desktopEntry) {
    bool inMainGroup = false;
    for (const QByteArray& raw : desktopEntry.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (line.startsWith('[')) {
            // Other groups, such as those of actions, may have an Icon of their own, which must
            // not be taken for the application's.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const qsizetype eq = line.indexOf('=');
        // The key must match exactly, so a localized "Icon[de]" is passed over; the first match
        // wins.
        if (eq < 0 || line.first(eq).trimmed() != "Icon") continue;
        // Trimmed before the escapes are resolved, so a blank written as an escape is not cut off.
        return unescapeDesktopEntryValue(QString::fromUtf8(line.sliced(eq + 1).trimmed()));
    }
    return {};
}

} // namespace velmora
