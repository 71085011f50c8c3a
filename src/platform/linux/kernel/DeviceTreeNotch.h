#pragma once

#include "platform/NotchHardware.h"

#include <QString>

#include <span>

namespace velmora {

// The camera housing of an Apple-silicon MacBook running Linux, from the device tree its boot
// loader hands the kernel: the machine's model is the first entry of `compatible` that names a
// notched model, and the housing's height is `apple,notch-height` (big-endian 32-bit, rows) on the
// display controller's node, which the boot loader writes when it hides those rows. Any other
// machine, and any property that is missing, short, oversized or out of range, gives none.
class DeviceTreeNotch final : public NotchHardware {
public:
    // A notched model: its compatible string, and the housing's width in physical pixels where
    // there is a figure (0 where there is none).
    struct Model {
        const char* compatible;
        int widthPixels;
    };
    static std::span<const Model> models();

    // No notch is anywhere near this many rows tall (74 on the 14- and 16-inch, 64 on the Airs);
    // larger values are junk.
    static constexpr int maxRows = 160;

    // `root` is the device tree's folder; tests give a folder of their own.
    explicit DeviceTreeNotch(QString root = QStringLiteral("/proc/device-tree"));

    std::optional<PanelHousing> housing() const override;

private:
    std::optional<int> notchRows() const;

    QString m_root;
};

} // namespace velmora
