#pragma once

#include "platform/LockSpaceResolver.h"

namespace velmora {

// On Linux no screen locker lets another client draw above it: X11 lockers cover every screen
// with their own override-redirect window and grab the input, and Wayland's session-lock
// protocol hands the lock surfaces to the locker alone. So there is no library to load, and the
// lock-screen space stays unusable: the notch hides with the other windows while locked.
class LinuxLockSpaceResolver final : public LockSpaceResolver {
public:
    bool load() override { return false; }
    lockspace::Function resolve(const char*) override { return nullptr; }
};

} // namespace velmora
