#include "views/TimeFormat.h"

#include <cmath>

namespace velmora {

QString formatTime(double seconds) {
    // Cap far beyond any real track so the conversion to an integer stays defined.
    const long long s = std::isfinite(seconds) && seconds > 0
                            ? static_cast<long long>(std::floor(std::min(seconds, 1e12)))
                            : 0;
    if (s < 3600) return QString::asprintf("%lld:%02lld", s / 60, s % 60);
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
}

} // namespace velmora
