#pragma once

#include "platform/LockSpaceResolver.h"

#include <QtGlobal>

namespace velmora {

// Keeps the notch panels visible above the lock screen: one window-server space at an absolute
// level above the lock screen, created at first use, into which the panels move while the screen
// is locked. When the window-server functions are missing, every operation quietly does nothing.
// Main thread only.
class LockScreenSpace {
public:
    // What the space needs of a panel.
    class Window {
    public:
        virtual ~Window() = default;
        virtual qint64 windowNumber() const = 0;
        // Lets the window show while no user is logged in at the lock screen.
        virtual void setCanBecomeVisibleWithoutLogin(bool allowed) = 0;
        // Brings the window to the front without activating the application.
        virtual void orderFrontRegardless() = 0;
    };

    static constexpr qint32 spaceType = 1;
    static constexpr qint32 spaceOptions = 0;
    static constexpr qint32 absoluteLevel = 400;
    static constexpr qint32 addFlags = 7;

    // The process-wide instance, created on first use (thread-safe, once) with the platform's
    // resolver.
    static LockScreenSpace& shared();

    // Creates the space through the resolver's functions, if it has them all.
    explicit LockScreenSpace(LockSpaceResolver& resolver);
    LockScreenSpace(const LockScreenSpace&) = delete;
    LockScreenSpace& operator=(const LockScreenSpace&) = delete;

    // Moves the window into the lock-screen space.
    void add(Window& window);
    // Takes the window out of the space and brings it to the front.
    void remove(Window& window);

    qint32 connection() const { return m_connection; }
    qint32 space() const { return m_space; }
    bool isUsable() const { return m_space != 0 && m_addWindows && m_removeWindows; }

private:
    qint32 m_connection = 0;
    qint32 m_space = 0;
    lockspace::SpaceAddWindowsAndRemoveFromSpaces m_addWindows = nullptr;
    lockspace::RemoveWindowsFromSpaces m_removeWindows = nullptr;
};

} // namespace velmora
