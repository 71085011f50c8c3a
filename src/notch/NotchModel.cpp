/*
 * Works out what one notch shows and how large it is. Setters drop an unchanged value, store a new
 * one, then signal, so a reader called from the signal already sees the new state. Every size
 * starts from presentation(), which ranks the stored states over the activities drawn from
 * preferences and services. HUD and unlocking end by themselves through jobs on the main queue,
 * which clear the state through the same setters.
 */
#include "notch/NotchModel.h"

#include "nowplaying/NowPlayingService.h"
#include "prefs/Prefs.h"
#include "status/StatusMonitor.h"

#include <algorithm>

namespace velmora {

NotchModel::NotchModel(NowPlayingService& media, StatusMonitor& status, Prefs& prefs, MainQueue& queue,
                       QObject* parent)
    : QObject(parent), m_media(media), m_status(status), m_prefs(prefs), m_queue(queue) {
    // Inputs of the derived values that live in the shared services.
    for (auto signal : {&Prefs::screenStatusChanged, &Prefs::cameraStatusChanged, &Prefs::showActivityChanged,
                        &Prefs::hudPercentageChanged, &Prefs::showHandleChanged})
        connect(&m_prefs, signal, this, &NotchModel::derivedChanged);
    connect(&m_status, &StatusMonitor::isScreenSharedChanged, this, &NotchModel::derivedChanged);
    connect(&m_status, &StatusMonitor::isCameraOnChanged, this, &NotchModel::derivedChanged);
    connect(&m_media, &NowPlayingService::showsActivityChanged, this, &NotchModel::derivedChanged);
    // Track info counts twice: music needs it to be an activity, and the expanded size depends on
    // whether there is any.
    connect(&m_media, &NowPlayingService::infoChanged, this, &NotchModel::derivedChanged);
}

void NotchModel::setNotch(QSizeF size) {
    if (m_notch == size) return;
    m_notch = size;
    emit notchChanged();
    emit derivedChanged();
}

void NotchModel::setHasNotch(bool v) {
    if (m_hasNotch == v) return;
    m_hasNotch = v;
    emit hasNotchChanged();
    emit derivedChanged(); // showsHandle
}

// Has no signal of its own, as it shows only through the music activity and what follows from
// that.
void NotchModel::setOverFullscreen(bool v) {
    if (m_overFullscreen == v) return;
    m_overFullscreen = v;
    emit derivedChanged();
}

void NotchModel::setExpanded(bool v) {
    if (m_isExpanded == v) return;
    m_isExpanded = v;
    emit isExpandedChanged();
    emit derivedChanged();
}

// The flag is cleared before the signal, since readers ask for it while handling the change. No
// derived value uses the offset, so derivedChanged stays silent.
void NotchModel::setSwipeOffset(double v) {
    if (m_swipeOffset == v) return;
    m_swipeOffset = v;
    m_swipeOffsetSpringsBack = false;
    emit swipeOffsetChanged();
}

void NotchModel::springSwipeOffsetBack() {
    if (m_swipeOffset == 0) return;
    m_swipeOffset = 0;
    m_swipeOffsetSpringsBack = true;
    emit swipeOffsetChanged();
}

// An empty room means no measurement is known: the wings then take their full width and the bubble
// goes below.
void NotchModel::setRightRoom(std::optional<double> room) {
    if (m_rightRoom == room) return;
    m_rightRoom = room;
    emit rightRoomChanged();
    emit derivedChanged();
}

void NotchModel::setScreenLocked(bool v) {
    if (m_screenLocked == v) return;
    m_screenLocked = v;
    emit screenLockedChanged();
    emit derivedChanged();
}

void NotchModel::setHUD(std::optional<HUDState> v) {
    if (m_hud == v) return;
    m_hud = v;
    emit hudChanged();
    emit derivedChanged();
}

void NotchModel::setLock(std::optional<LockState> v) {
    if (m_lock == v) return;
    m_lock = v;
    emit lockChanged();
    emit derivedChanged();
}

// The first match wins, and the states beneath it stay stored. A level shown while locked covers
// the lock, which comes back once the HUD is cleared.
Presentation NotchModel::presentation() const {
    if (m_isExpanded) return Presentation::expanded;
    if (m_hud) return Presentation::hud;
    if (m_lock) return Presentation::lock;
    if (!activities().isEmpty()) return Presentation::activity;
    return Presentation::idle;
}

// The append order is the display priority. Each kind is added at most once, which keeps within
// the three slots of ActivityList, whose append checks no bound.
ActivityList NotchModel::activities() const {
    ActivityList list;
    if (m_prefs.screenStatus() && m_status.isScreenShared()) list.append(ActivityKind::screen);
    if (m_prefs.cameraStatus() && m_status.isCameraOn()) list.append(ActivityKind::camera);
    if (m_prefs.showActivity() && m_media.showsActivity() && m_media.info() && !m_overFullscreen)
        list.append(ActivityKind::music);
    return list;
}

// With screen sharing and music active, the wings show the screen and the bubble the music. An
// expanded player, HUD or lock leaves no bubble.
std::optional<ActivityKind> NotchModel::bubbleKind() const {
    const ActivityList list = activities();
    if (presentation() == Presentation::activity && list.size() >= 2) return list[1];
    return std::nullopt;
}

double NotchModel::wingWidthFor(Presentation p) const {
    const double h = m_notch.height();
    if (p == Presentation::lock) return h + 20;
    const double base = h + 10;
    // For a height of 32 the base is 42. A room of 48 gives 38, while a room of 40 would give 30
    // and is held at 34. The lock's 52 ignores the room.
    if (!m_rightRoom) return base;
    // Shrink with the room the status items leave, but never below h + 2.
    return std::min(base, std::max(h + 2, *m_rightRoom - 10));
}

double NotchModel::wingWidth() const {
    return wingWidthFor(presentation());
}

NotchModel::BubblePlacement NotchModel::bubblePlacement() const {
    if (!m_rightRoom) return BubblePlacement::below;
    const double h = m_notch.height();
    // The bubble's side (h - 2) plus its 6-point gap from the wing, and a 12-point margin.
    const double need = ((h - 2) + (wingWidth() + 6)) + 12;
    // With a height of 32 and wings of 42, the need is 30 + 48 + 12 = 90: a room of 90 puts the
    // bubble beside the wing, 89 puts it below.
    return *m_rightRoom >= need ? BubblePlacement::beside : BubblePlacement::below;
}

QSizeF NotchModel::sizeFor(Presentation p) const {
    const double w = m_notch.width();
    const double h = m_notch.height();
    switch (p) {
    case Presentation::idle:
        return {w, h};
    case Presentation::activity:
    case Presentation::lock:
        return {w + 2 * wingWidth(), h};
    case Presentation::hud:
        return {w + (m_prefs.hudPercentage() ? 172 : 128), h};
    case Presentation::expanded:
        // The minimum widths serve narrow notches: at 185 by 32 the player measures 500 by 156,
        // and 360 by 98 without track info. From a notch width of 200 or 210 on, the sums take
        // over.
        if (m_media.info()) return {std::max(w + 300, 500.0), h + 124};
        return {std::max(w + 150, 360.0), h + 66};
    }
    return {w, h};
}

bool NotchModel::showsHandle() const {
    return !m_hasNotch && m_prefs.showHandle() && !m_screenLocked && presentation() == Presentation::idle;
}

// An equal state emits nothing but still starts the hide delay anew. lastHUD is not cleared with
// the HUD, so the level stays readable after it hides.
void NotchModel::showHUD(HUDKind kind, double level, bool muted) {
    const HUDState state{kind, level, muted};
    setHUD(state);
    if (!(m_lastHUD == state)) {
        m_lastHUD = state;
        emit lastHUDChanged();
    }
    m_hudTask.start(m_queue, hudHideDelay, this, [this] { setHUD(std::nullopt); });
}

void NotchModel::setLocked(bool locked) {
    // Locking again during the unlocking delay must drop the pending job, or it would clear the
    // new lock.
    m_lockTask.cancel();
    if (locked) {
        setExpanded(false);
        setLock(LockState::locked);
        return;
    }
    // An unlock with no lock shown has nothing to leave, so no unlocking symbol appears.
    if (!m_lock) return;
    setLock(LockState::unlocking);
    m_lockTask.start(m_queue, unlockDelay, this, [this] {
        if (m_lock) setLock(std::nullopt);
    });
}

} // namespace velmora
