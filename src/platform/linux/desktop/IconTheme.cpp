/*
 * Walks a theme and its ancestors until one of them yields a file for the icon. findThemeIcon
 * keeps a queue of theme names; for each, readTheme parses the description into a list of folders,
 * and findInTheme probes the disk for the icon in them, matching sizes first and then the nearest.
 * The parents named by the description go back to the front of the queue. Nothing is cached
 * between calls, so each call reads the index files again.
 */
#include "platform/linux/desktop/IconTheme.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <map>
#include <optional>

#include <climits>
#include <cstdlib>

namespace velmora {
namespace {

constexpr qint64 kMaxIndexBytes = 4 * 1024 * 1024; // hicolor's, the largest, is about 100 kB
constexpr int kMaxThemes = 16;                     // an inheritance chain, loops included

// One folder of a theme, as its index.theme describes it.
struct IconDir {
    QString path;
    enum class Type { fixed, scalable, threshold } type = Type::threshold;
    int size = 0, minSize = 0, maxSize = 0, threshold = 2, scale = 1; // 0: as large as `size`

    // Sizes are compared unscaled, so a folder whose scale is not 1 never matches here and is left
    // to distance(). A threshold folder of size 48 with the default threshold of 2 takes 46 to 50.
    bool takes(int pixels) const {
        if (scale != 1) return false;
        switch (type) {
        case Type::fixed:
            return size == pixels;
        case Type::scalable:
            return minSize <= pixels && pixels <= maxSize;
        case Type::threshold:
            return size - threshold <= pixels && pixels <= size + threshold;
        }
        return false;
    }
    // How far the request lies outside the folder's range, 0 inside it. Sizes are multiplied by
    // the scale: with size 24, threshold 2 and scale 2 the range is 44 to 52, so 48 gives 0 and 64
    // gives 12.
    int distance(int pixels) const {
        const int lowest = (type == Type::threshold ? size - threshold : minSize) * scale;
        const int highest = (type == Type::threshold ? size + threshold : maxSize) * scale;
        if (type == Type::fixed) return std::abs(size * scale - pixels);
        if (pixels < lowest) return lowest - pixels;
        if (pixels > highest) return pixels - highest;
        return 0;
    }
};

struct Theme {
    QList<IconDir> dirs;
    QStringList parents;
};

QStringList listValue(const QString& value) {
    QStringList items = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& item : items)
        item = item.trimmed();
    return items;
}

// One group's key, read into the folder it describes.
void readDirKey(IconDir& dir, const QByteArray& key, const QByteArray& value) {
    bool ok = false;
    // Tried for every key, but a failure counts only after Type, whose value is a word. A number
    // that does not parse leaves the field as it was.
    const int n = value.toInt(&ok);
    if (key == "Type")
        dir.type = value == "Fixed"      ? IconDir::Type::fixed
                   : value == "Scalable" ? IconDir::Type::scalable
                                         : IconDir::Type::threshold;
    else if (!ok)
        return;
    else if (key == "Size")
        dir.size = n;
    else if (key == "Scale")
        dir.scale = n;
    else if (key == "MinSize")
        dir.minSize = n;
    else if (key == "MaxSize")
        dir.maxSize = n;
    else if (key == "Threshold")
        dir.threshold = n;
}

// An index.theme, read line by line: hicolor's lists some 700 folders, and holding the whole file
// and its groups at once would leave the heap that much larger.
Theme readIndex(QFile& file) {
    Theme theme;
    QStringList listed;
    QSet<QString> wanted;
    std::map<QString, IconDir> described; // stays in place as it grows
    enum class In { nothing, main, dir } in = In::nothing;
    IconDir* dir = nullptr;
    // The limit is tested before each line, so the line that crosses it is still read whole.
    for (qint64 read = 0; read < kMaxIndexBytes && !file.atEnd();) {
        const QByteArray raw = file.readLine();
        // A blank line still carries its newline; an empty result means the read failed, and going
        // on would not advance.
        if (raw.isEmpty()) break;
        read += raw.size();
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            const QString group = QString::fromUtf8(line.sliced(1, line.size() - 2));
            in = group == QLatin1String("Icon Theme") ? In::main : In::dir;
            // Folders are described after the list that names them; others are skipped.
            dir = in == In::dir && wanted.contains(group) ? &described[group] : nullptr;
            if (dir) dir->path = group;
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0 || line.startsWith('#')) continue;
        const QByteArray key = line.first(eq).trimmed(), value = line.sliced(eq + 1).trimmed();
        if (in == In::main) {
            if (key == "Inherits")
                theme.parents = listValue(QString::fromUtf8(value));
            else if (key == "Directories" || key == "ScaledDirectories") {
                const QStringList dirs = listValue(QString::fromUtf8(value));
                listed += dirs;
                // The set serves the lookup at each group header, while `listed` keeps the order
                // in which folders are tried.
                wanted.unite(QSet<QString>(dirs.begin(), dirs.end()));
            }
        } else if (dir) {
            readDirKey(*dir, key, value);
        }
    }
    // Goes by the list and not the map, which is sorted by name, so that the theme's own order
    // decides between equal folders.
    for (const QString& path : std::as_const(listed)) {
        const auto it = described.find(path);
        // A folder that is listed but has no group of its own, or no positive Size, is dropped.
        if (it == described.end() || it->second.size <= 0) continue;
        IconDir found = it->second;
        // Filled in only now because MinSize and MaxSize may stand before Size in the group. Size
        // 48 alone gives the range 48 to 48.
        if (found.minSize <= 0) found.minSize = found.size;
        if (found.maxSize <= 0) found.maxSize = found.size;
        theme.dirs.push_back(found);
    }
    return theme;
}

// The theme's description from the first base folder that has one.
std::optional<Theme> readTheme(const QString& name, const QStringList& bases) {
    for (const QString& base : bases) {
        QFile index(base + QLatin1Char('/') + name + QStringLiteral("/index.theme"));
        // The first index that opens describes the theme for all bases; the icons are still looked
        // for under each of them.
        if (index.open(QIODevice::ReadOnly)) return readIndex(index);
    }
    return std::nullopt;
}

QString findInTheme(const QString& name, int pixels, const QString& themeName, const Theme& theme,
                    const QStringList& bases) {
    // Bases are the outer loop, so an .svg in an earlier base wins over a .png in a later one.
    const auto fileIn = [&](const IconDir& dir) -> QString {
        for (const QString& base : bases) {
            for (const char* extension : {".png", ".svg", ".xpm"}) {
                const QString file = base + QLatin1Char('/') + themeName + QLatin1Char('/') + dir.path +
                                     QLatin1Char('/') + name + QLatin1String(extension);
                if (QFileInfo(file).isFile()) return file;
            }
        }
        return {};
    };
    // First pass: the first listed folder that takes the size and really holds the file ends the
    // search.
    for (const IconDir& dir : theme.dirs)
        if (dir.takes(pixels))
            if (QString file = fileIn(dir); !file.isEmpty()) return file;
    QString closest;
    int closestDistance = INT_MAX;
    for (const IconDir& dir : theme.dirs) {
        const int distance = dir.distance(pixels);
        // Spares the disk a lookup that could not improve the result, and on equal distance keeps
        // the folder listed first.
        if (distance >= closestDistance) continue;
        if (QString file = fileIn(dir); !file.isEmpty()) {
            closest = file;
            closestDistance = distance;
        }
    }
    return closest;
}

} // namespace

QString findThemeIcon(const QString& name, int pixels, const QString& theme, const QStringList& bases) {
    // A name that could leave the theme's folders finds nothing.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..")) return {};
    const QString hicolor = QStringLiteral("hicolor");
    QStringList pending{theme.isEmpty() ? hicolor : theme};
    QStringList visited;
    // If A inherits B and C, and B inherits D, the order is A, B, D, C. Themes without an index
    // count towards the limit too.
    while (!pending.isEmpty() && visited.size() < kMaxThemes) {
        const QString current = pending.takeFirst();
        // A theme reached twice, through a loop or through two children, is searched once.
        if (visited.contains(current) || current.contains(QLatin1Char('/'))) continue;
        visited.push_back(current);
        const auto found = readTheme(current, bases);
        if (!found) continue;
        if (QString file = findInTheme(name, pixels, current, *found, bases); !file.isEmpty()) return file;
        // Parents first, depth first, as the themes inherit.
        pending = found->parents + pending;
    }
    // Every chain ends with hicolor, whether it names it or not.
    if (!visited.contains(hicolor))
        if (const auto found = readTheme(hicolor, bases))
            return findInTheme(name, pixels, hicolor, *found, bases);
    return {};
}

} // namespace velmora
