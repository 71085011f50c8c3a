#include "nowplaying/NowPlaying.h"

namespace velmora {

double NowPlaying::elapsedAt(double epochSeconds) const {
    if (!isPlaying) return elapsed;
    const double speed = rate > 0 ? rate : 1.0;
    double p = elapsed + speed * (epochSeconds - timestamp);
    if (p <= 0) p = 0;
    if (duration > 0 && p > duration) p = duration;
    return p;
}

} // namespace velmora
