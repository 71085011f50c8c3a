/*
 * Answers questions about screens from the list a subclass supplies through screens(), keeping no
 * state of its own. Both conversions flip y around the first screen's height, so results go stale
 * when that screen changes.
 */
#include "platform/Screens.h"

#include <cmath>

namespace velmora {

std::optional<Screen> Screens::builtInScreen() const {
    for (const Screen& s : screens())
        if (s.builtIn) return s;
    return std::nullopt;
}

double Screens::referenceHeight() const {
    const auto& list = screens();
    return list.empty() ? 0.0 : list.front().frame.height();
}

QRectF Screens::toNative(const QRectF& global) const {
    const double h = referenceHeight();
    // A native rectangle starts at its top edge, so the height enters the flip: with h = 1080, y =
    // 1050 and height 30 give 0.
    return {global.x(), h - (global.y() + global.height()), global.width(), global.height()};
}

QPointF Screens::fromNative(const QPointF& native) const {
    return {native.x(), referenceHeight() - native.y()};
}

std::optional<QSizeF> notchSize(const Screen& screen) {
    const double top = screen.safeAreaTop;
    if (!(top > 0)) return std::nullopt;
    if (!screen.auxiliaryTopLeftArea || !screen.auxiliaryTopRightArea) return std::nullopt;
    // The housing is the gap between the two areas: a 1512-point frame with 656 on each side
    // leaves 200.
    return QSizeF(screen.frame.width() - screen.auxiliaryTopLeftArea->width() -
                      screen.auxiliaryTopRightArea->width(),
                  top);
}

bool isBuiltInConnector(const QString& name) {
    for (const char* prefix : {"eDP", "LVDS", "DSI"})
        if (name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) return true;
    return false;
}

quint32 stableDisplayID(const QString& name, const QString& serial) {
    // FNV-1a over the UTF-8 bytes: stable across runs and Qt versions, unlike qHash's seed.
    quint32 hash = 2166136261u;
    const QByteArray bytes = (serial.isEmpty() ? name : name + QLatin1Char('/') + serial).toUtf8();
    for (char c : bytes) {
        // Without the cast, bytes above 127 would sign-extend where char is signed and change the
        // id.
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    return hash;
}

bool isUsableFrame(const QRectF& frame) {
    // No display is a million points on a side; beyond that the geometry is garbage.
    constexpr double limit = 1'000'000;
    const double values[] = {frame.x(), frame.y(), frame.width(), frame.height()};
    // NaN compares false against the limit, so it needs the isfinite test.
    for (double v : values)
        if (!std::isfinite(v) || std::abs(v) > limit) return false;
    return frame.width() >= 1 && frame.height() >= 1;
}

} // namespace velmora
