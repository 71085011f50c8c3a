/*
 * Looks up window-server functions by name and uses them to build one raised space that windows
 * join and leave. All setup happens in the constructor. If it stops early, m_space stays 0, and
 * isUsable then turns add and remove into no-ops.
 */
#include "notch/LockScreenSpace.h"

#include "platform/linux/desktop/LinuxLockSpaceResolver.h"

namespace velmora {
namespace {

template <typename F> F lookUp(LockSpaceResolver& resolver, const char* name) {
    // The cast checks nothing: F must match the real signature of the named function, or calling
    // it is undefined behaviour.
    return reinterpret_cast<F>(resolver.resolve(name));
}

} // namespace

LockScreenSpace& LockScreenSpace::shared() {
    // Constructed before the instance that takes it by reference, and so destroyed after it.
    static LinuxLockSpaceResolver resolver;
    static LockScreenSpace instance(resolver);
    return instance;
}

LockScreenSpace::LockScreenSpace(LockSpaceResolver& resolver) {
    if (!resolver.load()) return;
    m_addWindows = lookUp<lockspace::SpaceAddWindowsAndRemoveFromSpaces>(
        resolver, "SLSSpaceAddWindowsAndRemoveFromSpaces");
    m_removeWindows = lookUp<lockspace::RemoveWindowsFromSpaces>(resolver, "SLSRemoveWindowsFromSpaces");

    const auto mainConnectionID = lookUp<lockspace::MainConnectionID>(resolver, "SLSMainConnectionID");
    const auto spaceCreate = lookUp<lockspace::SpaceCreate>(resolver, "SLSSpaceCreate");
    const auto setAbsoluteLevel =
        lookUp<lockspace::SpaceSetAbsoluteLevel>(resolver, "SLSSpaceSetAbsoluteLevel");
    const auto showSpaces = lookUp<lockspace::ShowSpaces>(resolver, "SLSShowSpaces");
    // Checked together before the first call, so that no space is created which could not be
    // raised and shown.
    if (!mainConnectionID || !spaceCreate || !setAbsoluteLevel || !showSpaces) return;

    m_connection = mainConnectionID();
    m_space = spaceCreate(m_connection, spaceType, spaceOptions);
    setAbsoluteLevel(m_connection, m_space, absoluteLevel);
    showSpaces(m_connection, {m_space});
}

void LockScreenSpace::add(Window& window) {
    if (!isUsable()) return;
    window.setCanBecomeVisibleWithoutLogin(true); // never set back
    m_addWindows(m_connection, m_space, {window.windowNumber()}, addFlags);
}

void LockScreenSpace::remove(Window& window) {
    if (!isUsable()) return;
    m_removeWindows(m_connection, {window.windowNumber()}, {m_space});
    window.orderFrontRegardless();
}

} // namespace velmora
