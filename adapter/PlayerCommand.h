#pragma once

#include "adapter/Arguments.h"

#include <QDBusConnection>

namespace velmora::adapter {

// `send N` and `seek MICROS`: one call on the reported player. Returns the exit status: 0 when the
// call was made or there is no player, 1 when the player refused it.
int runPlayerCommand(const QDBusConnection& bus, const Arguments& arguments);

} // namespace velmora::adapter
