#pragma once

// The notch controller in this process on the test's X server, with the real screens and panels;
// preferences, now playing and status run on fakes since they are not what is tested here.

#include "NotchOutline.h"
#include "ServicesRig.h"
#include "notch/LockScreenSpace.h"
#include "notch/NotchController.h"
#include "notch/SerialQueue.h"
#include "platform/Haptics.h"
#include "platform/QtMainQueue.h"
#include "platform/SessionLockSource.h"
#include "platform/linux/desktop/LinuxLockSpaceResolver.h"
#include "platform/linux/x11/QtScreens.h"
#include "platform/linux/x11/X11PanelWindow.h"
#include "platform/linux/x11/X11Pointer.h"
#include "platform/linux/x11/X11StatusItems.h"

namespace velmora::test {

class NeverLocked final : public SessionLockSource {
public:
    bool isLocked() const override { return false; }
};

struct LiveNotch : BasicServicesRig<MainQueue&> {
    QtScreens screens;
    X11PanelFactory panels;
    NeverLocked lock;
    LinuxLockSpaceResolver resolver;
    LockScreenSpace space{resolver};
    X11Pointer pointer;
    NoHaptics haptics;
    int settingsShown = 0;
    NotchController controller{
        media,
        status,
        prefs,
        {queue, screens, panels, lock, [this]() -> LockScreenSpace& { return space; }, pointer, haptics},
        std::make_unique<MenuBarSpace>(queue, std::make_unique<X11StatusItems>(),
                                       std::make_unique<ThreadSerialQueue>("test.menubar")),
        [](NotchModel& model) { return std::make_unique<NotchOutline>(model); },
        [this] { ++settingsShown; }};

    explicit LiveNotch(DisplayChoice display = DisplayChoice::all)
        : BasicServicesRig(QtMainQueue::shared(), Watch::nothing) {
        prefs.setDisplay(display);
        controller.start();
    }
};

} // namespace velmora::test
