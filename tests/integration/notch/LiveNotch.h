#pragma once

// The notch controller in this process on the test's X server, with the real screens and panels;
// preferences, now playing and status run on fakes since they are not what is tested here.

#include "FakeCameraDevices.h"
#include "MemoryStore.h"
#include "NowPlayingFakes.h"
#include "app/Prefs.h"
#include "notch/LockScreenSpace.h"
#include "notch/NotchController.h"
#include "notch/NotchOutline.h"
#include "notch/SerialQueue.h"
#include "nowplaying/NowPlayingService.h"
#include "platform/Haptics.h"
#include "platform/QtMainQueue.h"
#include "platform/SessionLockSource.h"
#include "platform/linux/LinuxLockSpaceResolver.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/X11PanelWindow.h"
#include "platform/linux/X11Pointer.h"
#include "platform/linux/X11StatusItems.h"
#include "status/StatusMonitor.h"

#include <QTemporaryDir>

namespace velmora::test {

class NeverLocked final : public SessionLockSource {
public:
    bool isLocked() const override { return false; }
};

struct LiveNotch {
    QTemporaryDir dir;
    MainQueue& queue = QtMainQueue::shared();
    MemoryStore store;
    Prefs prefs{store};
    FakeLauncher launcher;
    FakeCatalogue catalogue;
    FakeProcesses processes;
    BundlePaths paths = makeAdapterBundle(dir.path());
    NowPlayingService media{queue, prefs, store, launcher, catalogue, paths, processes};
    FakeCameraDevices cameras;
    FakeScreenWatcher screenWatcher;
    StatusMonitor status{queue, cameras, screenWatcher};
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

    explicit LiveNotch(DisplayChoice display = DisplayChoice::all) {
        prefs.setDisplay(display);
        media.start();
        controller.start();
    }
};

} // namespace velmora::test
