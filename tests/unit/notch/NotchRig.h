/*
 * Sets up a notch controller whose whole surroundings a test can steer, and gives access to what
 * the controller builds from them. The rig owns the fakes and passes references to them in one
 * platform bundle, so they have to outlive the controller. A test changes a fake, lets the queue
 * run, then looks up the notch or panel by screen id. Lock-screen calls end up in one log shared
 * by the test program, which a new rig clears.
 */
#pragma once

// The notch controller over the real preferences, now-playing service and status monitor, with
// fake screens, panels, session lock, lock-screen functions and tray, on virtual time.

#include "FakePanels.h"
#include "FakeScreens.h"
#include "ServicesRig.h"
#include "notch/LockScreenSpace.h"
#include "notch/NotchController.h"
#include "NotchOutline.h"
#include "notch/SerialQueue.h"
#include "platform/Haptics.h"
#include "platform/Pointer.h"
#include "platform/SessionLockSource.h"
#include "platform/StatusItemSource.h"

#include <string>

namespace velmora::test {

// Window numbers moved into and out of the lock-screen space, as "add N" and "remove N".
inline std::vector<std::string> lockSpaceCalls;

class FakeLockSpaceResolver final : public LockSpaceResolver {
public:
    bool load() override { return true; }
    // The lambdas capture nothing, so the unary plus turns them into plain function pointers. That
    // is why they write to a namespace-level log and not to a member.
    lockspace::Function resolve(const char* name) override {
        const std::string n = name;
        if (n == "SLSMainConnectionID") return lockspace::Function(+[]() -> qint32 { return 1; });
        if (n == "SLSSpaceCreate")
            return lockspace::Function(+[](qint32, qint32, qint32) -> qint32 { return 9; });
        if (n == "SLSSpaceSetAbsoluteLevel") return lockspace::Function(+[](qint32, qint32, qint32) {});
        if (n == "SLSShowSpaces") return lockspace::Function(+[](qint32, const lockspace::Numbers&) {});
        if (n == "SLSSpaceAddWindowsAndRemoveFromSpaces")
            return lockspace::Function(+[](qint32, qint32, const lockspace::Numbers& w, qint32) {
                // Just the first window number of a call is recorded, so a call with several
                // windows still leaves one entry.
                lockSpaceCalls.push_back("add " + std::to_string(w.at(0)));
            });
        if (n == "SLSRemoveWindowsFromSpaces")
            return lockspace::Function(+[](qint32, const lockspace::Numbers& w, const lockspace::Numbers&) {
                lockSpaceCalls.push_back("remove " + std::to_string(w.at(0)));
            });
        return nullptr;
    }
};

class FakeSessionLock final : public SessionLockSource {
    Q_OBJECT
public:
    bool isLocked() const override { return locked; }
    // The value is stored before the signal goes out, so a slot that asks isLocked() sees the new
    // state. Setting the same value again emits again.
    void set(bool v) {
        locked = v;
        emit lockChanged(v);
    }
    bool locked = false;
};

// A tray that counts the measurements made and reports items `leftmost` points from the right
// edge of the band at the top of the first screen.
class CountingTray final : public StatusItemSource {
public:
    // The count goes up with the trust query alone; asking for applications or items does not
    // change it.
    bool isTrusted() override {
        ++measurements;
        return true;
    }
    std::vector<qint32> applications() override { return {0}; }
    bool hasStatusItems(qint32) override { return true; }
    std::optional<std::vector<QRectF>> statusItems(qint32) override { return std::vector<QRectF>{}; }
    int measurements = 0;
};

// The pointer where the test puts it (native coordinates) with the buttons it holds.
class FakePointer final : public Pointer {
public:
    QPointF location() override {
        ++queries;
        return at;
    }
    Qt::MouseButtons pressedButtons() override { return buttons; }
    bool mayLoseTrack() override { return losesTrack; }
    QPointF at{-1000, -1000};
    bool losesTrack = false;
    Qt::MouseButtons buttons;
    int queries = 0;
};

class CountingHaptics final : public Haptics {
public:
    void performAlignment() override { ++ticks; }
    int ticks = 0;
};

// Runs the job before async returns, on the caller's thread, so its result is there without
// advancing the virtual clock.
class InlineSerialQueue final : public SerialQueue {
public:
    void async(std::function<void()> job) override { job(); }
};

struct NotchRig : ServicesRig {
    FakeScreens screens;
    FakePanelFactory panels;
    FakeSessionLock sessionLock;
    FakeLockSpaceResolver resolver;
    // Stays null until the controller first calls the factory in the constructor below;
    // spaceCreations shows whether that has happened.
    std::unique_ptr<LockScreenSpace> space;
    int spaceCreations = 0;
    // The constructor hands ownership on through a unique_ptr, so this pointer only observes: do
    // not delete it, and do not use it once the controller is gone.
    CountingTray* tray = new CountingTray();
    FakePointer pointer;
    CountingHaptics haptics;
    int settingsShown = 0;
    // Declared last so that it is destroyed first, while the fakes it refers to still exist.
    std::unique_ptr<NotchController> controller;

    explicit NotchRig(DisplayChoice display = DisplayChoice::all) : ServicesRig(Watch::cameras) {
        lockSpaceCalls.clear();
        // Set before the controller exists, so the controller starts with this choice and does not
        // see it as a change.
        prefs.setDisplay(display);
        NotchController::Platform platform{queue,
                                           screens,
                                           panels,
                                           sessionLock,
                                           [this]() -> LockScreenSpace& {
                                               if (!space) {
                                                   ++spaceCreations;
                                                   space = std::make_unique<LockScreenSpace>(resolver);
                                               }
                                               return *space;
                                           },
                                           pointer,
                                           haptics};
        // The space factory and the settings callback capture this, so the rig must stay at its
        // address while the controller lives.
        controller = std::make_unique<NotchController>(
            media, status, prefs, std::move(platform),
            std::make_unique<MenuBarSpace>(queue, std::unique_ptr<StatusItemSource>(tray),
                                           std::make_unique<InlineSerialQueue>()),
            [](NotchModel& model) { return std::make_unique<NotchOutline>(model); },
            [this] { ++settingsShown; });
    }

    ScreenNotch& notch(quint32 id) const {
        ScreenNotch* n = controller->notch(id);
        if (!n) qFatal("no notch %u", id);
        return *n;
    }
    FakePanelWindow::State& panelState(quint32 id) const {
        const qint64 number = notch(id).panel().windowNumber();
        // The fake's window number is the low 24 bits of its state's address: a state at
        // 0x7f12345678 has the number 0x345678. States that are no longer alive are passed over.
        for (const auto& p : panels.panels)
            if (p->alive && qint64(reinterpret_cast<quintptr>(p.get()) & 0xffffff) == number) return *p;
        qFatal("no panel");
    }
};

// A screen with a camera housing: a 1512 × 982 laptop panel whose menu bar is 32 high and whose
// housing leaves 664 points left and right.
inline Screen housingScreen(quint32 id, QRectF native, double referenceHeight) {
    // With a native width of 1512, the two side areas leave 1512 − 2 × 664 = 184 points for the
    // housing.
    Screen s = makeScreen(id, native, referenceHeight, 32, QStringLiteral("eDP-1"));
    s.safeAreaTop = 32;
    s.auxiliaryTopLeftArea = QRectF(0, 0, 664, 32);
    s.auxiliaryTopRightArea = QRectF(0, 0, 664, 32);
    return s;
}

} // namespace velmora::test
