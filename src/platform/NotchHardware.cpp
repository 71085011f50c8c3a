#include "platform/NotchHardware.h"

#include <cmath>

namespace velmora {

std::optional<QSizeF> visibleHousing(const PanelHousing& housing, QSize mode, double devicePixelRatio,
                                     std::optional<double> widthOverride) {
    if (housing.rows <= 0 || mode.width() <= 0 || mode.height() <= 0) return std::nullopt;
    if (!std::isfinite(devicePixelRatio) || devicePixelRatio <= 0) return std::nullopt;
    // A portrait (rotated) output puts the housing on a side edge, where no menu bar runs.
    if (mode.height() >= mode.width()) return std::nullopt;
    // Rows above a 16:10 picture, in sixteenths so that the panels' exact figures stay exact.
    const qint64 extraSixteenths = qint64(mode.height()) * 16 - qint64(mode.width()) * 10;
    if (extraSixteenths < qint64(housing.rows) * 16) return std::nullopt;
    // Much taller than that is another panel shape altogether, not this housing shown.
    if (extraSixteenths > qint64(housing.rows + 2) * 16) return std::nullopt;

    const double screenWidth = mode.width() / devicePixelRatio;
    const auto fits = [screenWidth](double w) { return std::isfinite(w) && w > 0 && w < screenWidth; };
    double width = fallbackHousingWidth;
    if (widthOverride && fits(*widthOverride))
        width = *widthOverride;
    else if (housing.widthPixels && fits(*housing.widthPixels / devicePixelRatio))
        width = *housing.widthPixels / devicePixelRatio;
    if (!fits(width)) return std::nullopt;
    return QSizeF(width, housing.rows / devicePixelRatio);
}

void setHousing(Screen& screen, QSizeF size) {
    const QRectF& f = screen.frame;
    const double side = (f.width() - size.width()) / 2;
    const double top = f.y() + f.height() - size.height();
    screen.safeAreaTop = size.height();
    screen.auxiliaryTopLeftArea = QRectF(f.x(), top, side, size.height());
    screen.auxiliaryTopRightArea = QRectF(f.x() + f.width() - side, top, side, size.height());
}

} // namespace velmora
