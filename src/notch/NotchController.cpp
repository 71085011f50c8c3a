/*
 * Keeps one notch panel per target screen and feeds them screen changes, lock state, menu bar room
 * and pointer events. start sets the order: notches first, then the measurement that reads them,
 * then the timer and signals, and last the pointer handlers. Later screen changes run through
 * syncScreens again, which brings a new notch to the state the others already have. Pointer events
 * come in through panelEvent, which passes positions on to all notches and scrolls to the first
 * that uses them.
 */
#include "notch/NotchController.h"

#include "notch/LockScreenSpace.h"
#include "platform/PanelWindow.h"
#include "platform/Pointer.h"
#include "platform/Screens.h"
#include "platform/SessionLockSource.h"
#include "platform/linux/x11/WheelGestures.h"
#include "prefs/Prefs.h"

#include <QLoggingCategory>
#include <QMenu>

#include <cmath>

// Hover faults inside a desktop: "pointer.debug=true" in QT_LOGGING_RULES.
Q_LOGGING_CATEGORY(lcNotchPointer, "pointer", QtWarningMsg)

namespace velmora {

// m_wheel gets a callback into handleScroll, so scroll events it raises on its own take the same
// path as those that translate returns to panelEvent.
NotchController::NotchController(NowPlayingService& media, StatusMonitor& status, Prefs& prefs,
                                 Platform platform, std::unique_ptr<MenuBarSpace> menuBar,
                                 ScreenNotch::ContentFactory content, std::function<void()> showSettings,
                                 QObject* parent)
    : QObject(parent), m_media(media), m_status(status), m_prefs(prefs), m_platform(std::move(platform)),
      m_pointer(m_platform.pointer), m_content(std::move(content)), m_menuBar(std::move(menuBar)),
      m_showSettings(std::move(showSettings)),
      m_wheel(std::make_unique<WheelGestures>(m_platform.queue,
                                              [this](const ScrollEvent& e) { handleScroll(e); })) {}

NotchController::~NotchController() = default;

void NotchController::start() {
    // A second run would add another timer and connect each signal twice.
    if (m_started) return;
    m_started = true;
    syncScreens();
    measureMenuBar();
    m_measureTimer = m_platform.queue.every(measureInterval, measureTolerance, this, [this] { tick(); });
    connect(&m_platform.screens, &Screens::screensChanged, this, &NotchController::syncScreens);
    connect(&m_platform.sessionLock, &SessionLockSource::lockChanged, this, &NotchController::setLocked);
    installMonitors();
}

void NotchController::tick() {
    ++m_measureTicks;
    bool anyActivity = false;
    for (const auto& [id, notch] : m_notches)
        anyActivity = anyActivity || !notch->model().activities().isEmpty();
    // With an activity on some notch every tick measures; otherwise one in idleMeasureEvery does.
    // Were that 4, idle ticks 4, 8 and 12 would measure.
    if (anyActivity || m_measureTicks % idleMeasureEvery == 0) measureMenuBar();
}

std::vector<Screen> NotchController::targetScreens() const {
    // A screen with a zero or nonsensical geometry cannot carry a panel: it is not a candidate.
    std::vector<Screen> usable;
    for (const Screen& s : m_platform.screens.screens())
        if (isUsableFrame(s.frame)) usable.push_back(s);
    // The main screen can be absent or unusable while others are fine; the first usable one then
    // stands in. None is returned only when no screen is usable.
    const auto main = [&]() -> std::optional<Screen> {
        const auto m = m_platform.screens.mainScreen();
        if (m && isUsableFrame(m->frame)) return m;
        if (!usable.empty()) return usable.front();
        return std::nullopt;
    };
    switch (m_prefs.display()) {
    case DisplayChoice::builtIn:
        // Just the first built-in screen is taken. Without a usable one the choice falls through
        // to the main screen.
        for (const Screen& s : usable)
            if (s.builtIn) return {s};
        [[fallthrough]];
    case DisplayChoice::main:
        if (auto m = main()) return {*m};
        return {};
    case DisplayChoice::all:
        return usable;
    }
    return {};
}

// Compares the wanted screens with m_notches: a notch whose id is gone is removed, one that stays
// is updated in place and keeps its model, and a new id gets a new notch. With unchanged screens
// it only calls update.
void NotchController::syncScreens() {
    // Keyed by display id; of two screens with the same id the first wins.
    std::vector<std::pair<quint32, Screen>> targets;
    for (const Screen& s : targetScreens()) {
        const quint32 id = displayID(s);
        if (std::none_of(targets.begin(), targets.end(), [id](const auto& t) { return t.first == id; }))
            targets.emplace_back(id, s);
    }

    for (auto it = m_notches.begin(); it != m_notches.end();) {
        const quint32 id = it->first;
        if (std::any_of(targets.begin(), targets.end(), [id](const auto& t) { return t.first == id; })) {
            ++it;
            continue;
        }
        it->second->cancelTasks();
        // The panel can outlive its notch, since the delayed task in setLocked shares it, so it is
        // hidden here and not left to destruction.
        it->second->panel().orderOut();
        it = m_notches.erase(it);
    }

    for (const auto& [id, screen] : targets) {
        if (const auto it = m_notches.find(id); it != m_notches.end()) {
            it->second->update(screen);
            continue;
        }
        auto model = std::make_unique<NotchModel>(m_media, m_status, m_prefs, m_platform.queue);
        auto panel = std::make_unique<NotchPanel>(m_platform.panels.createPanel(), m_platform.screens);
        auto notch = std::make_unique<ScreenNotch>(
            std::move(model), std::move(panel), m_content, m_prefs, m_platform.queue,
            ScreenNotch::Input{m_pointer, m_platform.haptics, m_platform.screens});
        // The model learns the lock state before its panel is shown, so a screen connected while
        // locked does not first appear as unlocked.
        notch->model().setScreenLocked(m_isLocked);
        // Notches made before the handlers are installed are hooked by installMonitors instead.
        if (m_monitorsInstalled) hook(*notch);
        notch->update(screen);
        notch->panel().orderFrontRegardless();
        // setLocked ran before this notch existed, so its move into the lock space is made up for
        // here.
        if (m_isLocked && m_prefs.lockScreen()) {
            notch->model().setLocked(true);
            m_platform.lockSpace().add(notch->panel());
        }
        m_notches.emplace(id, std::move(notch));
    }
}

void NotchController::measureMenuBar() {
    std::vector<MenuBarSpace::Probe> probes;
    for (const auto& [id, notch] : m_notches) {
        if (!notch->model().hasNotch()) continue;
        const QRectF& f = notch->screen().frame;
        // For a screen at x 0 that is 1512 wide with a notch 200 wide, the notch ends at 756 + 100
        // = 856 and the screen at 1512.
        probes.push_back({id, f.center().x() + notch->model().notch().width() / 2, f.x() + f.width()});
    }
    // While locked nothing is measured, and the rooms already in the models stay as they are.
    if (probes.empty() || m_isLocked) return;

    const auto& screens = m_platform.screens.screens();
    // Turns frames whose y grows upwards into bands whose y grows downwards, measured from the top
    // of the first screen. With h at 1080, a screen 900 high at y 1080 gets the top 1080 - 1980 =
    // -900, above the first one.
    const double h = screens.empty() ? 0.0 : screens.front().frame.height();
    std::vector<MenuBarSpace::Band> bands;
    for (const Screen& s : screens)
        bands.push_back({s.frame.x(), h - (s.frame.y() + s.frame.height()), s.frame.width()});

    m_menuBar->measure(std::move(probes), std::move(bands),
                       [weak = QPointer<NotchController>(this)](MenuBarSpace::Result result) {
                           if (weak) weak->applyMenuBarRoom(result);
                       });
}

void NotchController::applyMenuBarRoom(const MenuBarSpace::Result& results) {
    for (const auto& [id, room] : results) {
        ScreenNotch* n = notch(id);
        // The screen may have gone away while the measurement was running.
        if (!n) continue;
        NotchModel& model = n->model();
        // New values are compared with the stored room, not with the last measured one: from 120,
        // a 120.8 is dropped, but a following 121.2 is stored because it lies 1.2 away. Small
        // steps therefore cannot add up unnoticed.
        const std::optional<double> old = model.rightRoom();
        if (!room) {
            if (old) model.setRightRoom(std::nullopt);
        } else if (!old || std::abs(*room - *old) > 1) {
            // Changes of a point or less are measurement noise.
            model.setRightRoom(room);
        }
    }
}

void NotchController::setLocked(bool locked) {
    // Set first and whatever the preference says: syncScreens, measureMenuBar and the delayed task
    // below all read it.
    m_isLocked = locked;
    // The idle handle hides on a locked screen whatever the lock-screen preference says.
    for (const auto& [id, notch] : m_notches)
        notch->model().setScreenLocked(locked);
    // With the preference off, this lock change moves no panel into or out of the lock space.
    if (!m_prefs.lockScreen()) return;
    for (const auto& [id, notch] : m_notches) {
        notch->model().setLocked(locked);
        if (locked) {
            m_platform.lockSpace().add(notch->panel());
        } else {
            // Not kept: a lock that comes back meanwhile makes it do nothing. It holds the panel
            // itself, so a panel whose screen goes away meanwhile still leaves the space.
            m_platform.queue.after(lockSpaceLeaveDelay, this, [this, panel = notch->sharedPanel()] {
                if (!m_isLocked) m_platform.lockSpace().remove(*panel);
            });
        }
    }
}

void NotchController::showHUD(HUDKind kind, double level, bool muted) {
    for (const auto& [id, notch] : m_notches)
        notch->model().showHUD(kind, level, muted);
}

// Null when the screen has no notch. The map keeps ownership, so the pointer must not be held
// across a syncScreens, which may remove the notch.
ScreenNotch* NotchController::notch(quint32 displayID) const {
    const auto it = m_notches.find(displayID);
    return it == m_notches.end() ? nullptr : it->second.get();
}

} // namespace velmora

namespace velmora {

void NotchController::installMonitors() {
    if (m_monitorsInstalled) return;
    m_monitorsInstalled = true;
    for (const auto& [id, notch] : m_notches)
        hook(*notch);
}

void NotchController::hook(ScreenNotch& notch) {
    // Both ends may be gone when an event arrives: without the controller the event counts as not
    // taken, and a missing notch reaches panelEvent as null.
    notch.panel().window().setPointerHandler(
        [weak = QPointer<NotchController>(this), on = QPointer<ScreenNotch>(&notch)](
            const PanelPointerEvent& e) { return weak && weak->panelEvent(e, on.data()); });
}

// True means the event is taken. That happens for a right press that opened a menu and for a
// scroll that a notch used; everything else is only observed.
bool NotchController::panelEvent(const PanelPointerEvent& event, const ScreenNotch* notch) {
    using Type = PanelPointerEvent::Type;
    const QPointF at = m_platform.screens.fromNative(event.globalPosition);
    // Any event but a leave shows that the pointer is still over a panel, so it counts as a sign
    // of life.
    if (event.type != Type::leave) {
        m_pointer.seen();
        heardPointer();
    }
    switch (event.type) {
    case Type::enter:
    case Type::move:
        trackPointer(at);
        return false; // observed, never taken
    case Type::leave:
        // A leave that still places the pointer on this notch tells of a position the platform
        // did not follow: through XWayland, the pointer went on over the compositor's own windows.
        if (notch && notch->isOnNotch(at)) {
            qCDebug(lcNotchPointer) << "left, yet placed on the notch at" << event.globalPosition;
            m_pointer.leftFrom(event.globalPosition);
            // Replaces the stale position, which would otherwise keep the notch hovered.
            trackPointer(pointerNowhere);
        } else {
            trackPointer(at);
        }
        return false;
    case Type::release:
        // A notch does not close under a held button, so the position is passed on once more at
        // the release, when it may.
        if (event.button == Qt::LeftButton) trackPointer(at);
        return false;
    case Type::press:
        return event.button == Qt::RightButton && showContextMenu(event);
    case Type::wheel:
        return handleScroll(m_wheel->translate(event));
    }
    return false;
}

void NotchController::heardPointer() {
    // The check for silence is needed only where the pointer can go away without a believable
    // leave.
    if (!m_pointer.mayLoseTrack()) return;
    m_silentPointer.start(m_platform.queue, silentPointerLimit, this, [this] {
        // A held button is a drag that goes on: it ends with a release on the panel. Our own menu
        // takes the pointer's events while it is up; once it closes the pointer is asked anyway.
        if (m_pointer.pressedButtons() != Qt::NoButton || (m_menu && m_menu->isVisible()))
            return heardPointer();
        // Silence matters only while a notch is hovered or expanded; otherwise there is nothing to
        // let go of.
        const bool engaged = std::any_of(m_notches.begin(), m_notches.end(), [](const auto& entry) {
            return entry.second->isHovering() || entry.second->model().isExpanded();
        });
        if (!engaged) return;
        qCDebug(lcNotchPointer) << "nothing heard of the pointer: taken for gone";
        // From here on it is handled like the misplaced leave in panelEvent: the position is noted
        // as left, and the notches are told the pointer is nowhere.
        m_pointer.leftFrom(m_platform.pointer.location());
        trackPointer(pointerNowhere);
    });
}

// Every notch gets the point, not just the one under it, because the others have to learn that the
// pointer is elsewhere.
void NotchController::trackPointer(QPointF point) {
    for (const auto& [id, notch] : m_notches)
        notch->mouseMoved(point);
}

void NotchController::trackPointer() {
    trackPointer(m_platform.screens.fromNative(m_pointer.location()));
}

bool NotchController::handleScroll(const ScrollEvent& event) {
    // The first notch to use the scroll ends the search, so one scroll acts on at most one notch.
    for (const auto& [id, notch] : m_notches)
        if (notch->handleScroll(event)) return true;
    return false;
}

bool NotchController::showContextMenu(const PanelPointerEvent& event) {
    if (m_isLocked) return false;
    const auto hovered = std::find_if(m_notches.begin(), m_notches.end(),
                                      [](const auto& entry) { return entry.second->isHovering(); });
    if (hovered == m_notches.end()) return false;
    PanelWindow& window = hovered->second->panel().window();
    // The platform window gets the first chance to show the menu itself. Only when it declines is
    // a QMenu built, and that needs an underlying window.
    if (window.showMenu(QStringLiteral("Settings"), event.position, [weak = QPointer<NotchController>(this)] {
            if (weak) weak->openSettings();
        }))
        return true;
    if (!window.window()) return false;

    if (m_menu) m_menu->close();
    auto* menu = new QMenu();
    // The menu has no parent to delete it, so closing it is what frees it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Settings"), this, &NotchController::openSettings);
    // The press that dismisses the menu goes to the menu and its release to the window below, so
    // the panel may never hear that the pointer left (through XWayland it does not): ask.
    connect(menu, &QMenu::aboutToHide, this, [this] {
        // aboutToHide is emitted just before the menu hides, so the check is posted to run
        // afterwards. The deadline is fixed when that check starts.
        m_platform.queue.post(this,
                              [this] { followPointerAfterMenu(m_platform.queue.now() + menuReleaseWait); });
    });
    menu->popup(event.globalPosition.toPoint());
    m_menu = menu;
    return true;
}

// Waits by polling for the buttons to come up, then passes the pointer's current position to the
// notches. Once the deadline has passed it goes ahead even with a button held.
void NotchController::followPointerAfterMenu(double deadline) {
    qCDebug(lcNotchPointer) << "after the menu: pointer" << m_pointer.location() << "buttons"
                            << m_pointer.pressedButtons();
    // A notch does not close under a held button (it may be a drag that comes back).
    if (m_pointer.pressedButtons() != Qt::NoButton && m_platform.queue.now() < deadline) {
        // The same deadline is handed on, so repeated polls cannot stretch the wait.
        m_afterMenu = m_platform.queue.after(menuReleasePoll, this,
                                             [this, deadline] { followPointerAfterMenu(deadline); });
        return;
    }
    trackPointer();
}

void NotchController::openSettings() {
    for (const auto& [id, notch] : m_notches) {
        NotchModel& model = notch->model();
        if (!model.isExpanded()) continue;
        model.setExpanded(false);
        model.setSwipeOffset(0);
        // Follows the collapse, so that the notch judges the pointer against its collapsed state
        // and not the expanded one.
        notch->mouseMoved(notch->pointerLocation());
    }
    // Called last, when every notch has been collapsed, and also when none was expanded.
    if (m_showSettings) m_showSettings();
}

} // namespace velmora
