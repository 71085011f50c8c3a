#pragma once

#include <QString>

namespace velmora {

// A playback position as the scrubber shows it: "m:ss" below an hour, "h:mm:ss" from an hour on.
// Fractions are cut off; negative or non-finite values show as "0:00".
QString formatTime(double seconds);

} // namespace velmora
