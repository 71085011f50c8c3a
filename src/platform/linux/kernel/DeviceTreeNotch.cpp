#include "platform/linux/kernel/DeviceTreeNotch.h"

#include <QDir>
#include <QFile>

namespace velmora {
namespace {

// Reads at most `limit` bytes; a device-tree property is tiny, and anything else is not one.
std::optional<QByteArray> readDeviceTreeFile(const QString& path, qint64 limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit) return std::nullopt;
    return bytes;
}

// A node path from /aliases: absolute, printable, and staying inside the tree.
bool isNodePath(const QByteArray& path) {
    if (!path.startsWith('/') || path.contains("..")) return false;
    for (char c : path)
        if (c < 0x21 || c > 0x7e) return false;
    return true;
}

} // namespace

// No maker, firmware or kernel source publishes the housing's width; the device tree gives only
// its height. The 14- and 16-inch MacBook Pros get 368 pixels: the 184-point width, at the 2x
// scale macOS uses on these panels, that Velmora's notch geometry was designed around on macOS for
// the 14-inch (a 1512-point-wide screen with 664 points of menu bar either side of the housing).
// It has not been measured on this hardware. The 16-inch has the same pixel density and, by
// appearance, the same housing; the M2 to M4 generations keep both panels and are assumed to keep
// the housing. The Airs have a less dense panel and no figure at all, so they use the fallback
// width unless the user sets "notchWidth". Compatible strings as the Asahi device trees name them.
std::span<const DeviceTreeNotch::Model> DeviceTreeNotch::models() {
    static constexpr int pro = 368;
    static constexpr Model table[] = {
        // MacBook Pro 14" and 16", M1 Pro / Max.
        {"apple,j314s", pro},
        {"apple,j314c", pro},
        {"apple,j316s", pro},
        {"apple,j316c", pro},
        // M2 Pro / Max.
        {"apple,j414s", pro},
        {"apple,j414c", pro},
        {"apple,j416s", pro},
        {"apple,j416c", pro},
        // M3, M3 Pro / Max.
        {"apple,j514s", pro},
        {"apple,j514c", pro},
        {"apple,j514m", pro},
        {"apple,j516s", pro},
        {"apple,j516c", pro},
        {"apple,j516m", pro},
        // M4 Pro / Max.
        {"apple,j614s", pro},
        {"apple,j614c", pro},
        {"apple,j616s", pro},
        {"apple,j616c", pro},
        // MacBook Air 13" and 15", M2.
        {"apple,j413", 0},
        {"apple,j415", 0},
    };
    return table;
}

DeviceTreeNotch::DeviceTreeNotch(QString root) : m_root(std::move(root)) {}

std::optional<PanelHousing> DeviceTreeNotch::housing() const {
    const auto compatible = readDeviceTreeFile(m_root + QStringLiteral("/compatible"), 4096);
    if (!compatible) return std::nullopt;
    const Model* model = nullptr;
    for (const QByteArray& entry : compatible->split('\0')) {
        for (const Model& m : models())
            if (entry == m.compatible) model = &m;
        if (model) break;
    }
    if (!model) return std::nullopt;
    const std::optional<int> rows = notchRows();
    if (!rows) return std::nullopt;
    PanelHousing h;
    h.model = QString::fromLatin1(model->compatible);
    h.rows = *rows;
    if (model->widthPixels > 0) h.widthPixels = model->widthPixels;
    return h;
}

std::optional<int> DeviceTreeNotch::notchRows() const {
    // The boot loader puts the property on the node the "dcp" alias names; without the alias, the
    // display controllers under /soc are the candidates.
    QStringList nodes;
    if (auto alias = readDeviceTreeFile(m_root + QStringLiteral("/aliases/dcp"), 256)) {
        while (alias->endsWith('\0'))
            alias->chop(1);
        if (isNodePath(*alias)) nodes << m_root + QString::fromLatin1(*alias);
    }
    const QDir soc(m_root + QStringLiteral("/soc"));
    for (const QString& name : soc.entryList({QStringLiteral("dcp@*")}, QDir::Dirs | QDir::NoDotAndDotDot))
        nodes << soc.filePath(name);

    for (const QString& node : nodes) {
        const QString path = node + QStringLiteral("/apple,notch-height");
        if (!QFile::exists(path)) continue;
        // Exactly one big-endian 32-bit cell; anything else is not this property.
        const auto bytes = readDeviceTreeFile(path, 64);
        if (!bytes || bytes->size() != 4) return std::nullopt;
        const auto* b = reinterpret_cast<const uchar*>(bytes->constData());
        const quint32 rows = quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
        if (rows < 1 || rows > quint32(maxRows)) return std::nullopt;
        return int(rows);
    }
    return std::nullopt;
}

} // namespace velmora
