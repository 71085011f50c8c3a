#pragma once

#include "platform/Screens.h"

#include <QSize>
#include <QString>

#include <optional>

namespace velmora {

// The camera housing cut into a laptop's own panel, as the machine describes it.
struct PanelHousing {
    QString model; // the machine's compatible string, e.g. "apple,j314s"
    int rows = 0;  // panel rows the housing takes at the top (physical pixels), 1 or more
    // Its width in physical pixels, when someone has a figure for this model.
    std::optional<int> widthPixels;

    friend bool operator==(const PanelHousing&, const PanelHousing&) = default;
};

// Whether the machine's own panel has a camera housing. Read once: the hardware does not change
// while the program runs.
class NotchHardware {
public:
    virtual ~NotchHardware() = default;
    // None on a machine without one, or whose description cannot be read.
    virtual std::optional<PanelHousing> housing() const = 0;
};

// Used when neither the model nor the user gives the housing's width.
inline constexpr double fallbackHousingWidth = 200;

// The housing as the built-in screen shows it, in points: none unless the output's mode (`mode`,
// physical pixels) includes the housing's rows, that is unless it is taller than 16:10 by them
// (3024 × 1964 rather than 3024 × 1890 on a 14-inch panel). `widthOverride` (points, from the
// settings) wins over the model's figure; without either the width is the fallback.
std::optional<QSizeF> visibleHousing(const PanelHousing& housing, QSize mode, double devicePixelRatio,
                                     std::optional<double> widthOverride = std::nullopt);

// Gives the screen a camera housing of `size` at the middle of its top edge: the safe area it
// takes from the top and the menu-bar areas left and right of it, so notchSize() reports it.
void setHousing(Screen& screen, QSizeF size);

} // namespace velmora
