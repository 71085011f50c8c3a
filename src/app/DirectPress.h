#pragma once

#include "hud/MediaKeyTap.h"

namespace velmora {

// A media key pressed through a control command while no Velmora runs (it was quit, crashed or
// never started): the command changes the level itself, as the running instance would, and asks
// the desktop to show it, so that keys moved to Velmora never go dead. Needs a QCoreApplication.
// Returns the exit status: 0 when the level changed or was shown, else 1 after one line on
// standard error saying why.
int pressWithoutInstance(const MediaKeyTap::Press& press);

} // namespace velmora
