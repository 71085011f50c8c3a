#pragma once

#include "notch/NotchTypes.h"
#include "platform/MainQueue.h"

#include <QObject>
#include <QSizeF>

#include <optional>

namespace velmora {

class NowPlayingService;
class Prefs;
class StatusMonitor;

// At most three activities, in priority order; a fixed-size list so reading it never allocates.
class ActivityList {
public:
    void append(ActivityKind kind) { m_items[m_count++] = kind; }
    int size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    ActivityKind operator[](int i) const { return m_items[i]; }
    const ActivityKind* begin() const { return m_items; }
    const ActivityKind* end() const { return m_items + m_count; }
    friend bool operator==(const ActivityList& a, const ActivityList& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    ActivityKind m_items[3] = {};
    int m_count = 0;
};

// What one notch panel shows and how large it is. The panel's own facts are stored; everything
// else is derived on each read from them and from the shared services, and `derivedChanged` tells
// readers when any input of a derived value changed. Main thread only.
class NotchModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QSizeF notch READ notch WRITE setNotch NOTIFY notchChanged)
    Q_PROPERTY(bool hasNotch READ hasNotch WRITE setHasNotch NOTIFY hasNotchChanged)
    Q_PROPERTY(bool isExpanded READ isExpanded WRITE setExpanded NOTIFY isExpandedChanged)
    Q_PROPERTY(HUDState lastHUD READ lastHUD NOTIFY lastHUDChanged)
    Q_PROPERTY(double swipeOffset READ swipeOffset WRITE setSwipeOffset NOTIFY swipeOffsetChanged)
    Q_PROPERTY(Presentation presentation READ presentation NOTIFY derivedChanged)
    Q_PROPERTY(double wingWidth READ wingWidth NOTIFY derivedChanged)

public:
    enum class BubblePlacement { beside, below };

    static constexpr double hudHideDelay = 1.6;
    static constexpr double unlockDelay = 1.1;
    // The handle a screen without a camera housing shows while idle: a short pill hanging from the
    // top centre, where the notch would be.
    static constexpr QSizeF handleSize{40, 5};

    NotchModel(NowPlayingService& media, StatusMonitor& status, Prefs& prefs, MainQueue& queue,
               QObject* parent = nullptr);

    // Stored, observable.
    QSizeF notch() const { return m_notch; }
    bool hasNotch() const { return m_hasNotch; }
    bool isExpanded() const { return m_isExpanded; }
    const std::optional<HUDState>& hud() const { return m_hud; }
    HUDState lastHUD() const { return m_lastHUD; }
    const std::optional<LockState>& lock() const { return m_lock; }
    double swipeOffset() const { return m_swipeOffset; }
    const std::optional<double>& rightRoom() const { return m_rightRoom; }
    // The session is locked, whether or not the lock presentation follows it.
    bool screenLocked() const { return m_screenLocked; }

    void setNotch(QSizeF size);
    void setHasNotch(bool v);
    void setExpanded(bool v);
    void setSwipeOffset(double v);
    // Returns swipeOffset to 0 so that views animate the way back with the content spring
    // (response 0.32 s, damping fraction 0.82) instead of following at once.
    void springSwipeOffsetBack();
    // Whether the last change of swipeOffset was such a return; read it on swipeOffsetChanged.
    bool swipeOffsetSpringsBack() const { return m_swipeOffsetSpringsBack; }
    void setRightRoom(std::optional<double> room);
    void setScreenLocked(bool v);
    // A fullscreen window fills the screen and no camera housing hides wings: the music keeps out
    // of its way, while levels, camera, screen sharing and the lock still show.
    bool isOverFullscreen() const { return m_overFullscreen; }
    void setOverFullscreen(bool v);

    NowPlayingService& media() const { return m_media; }
    StatusMonitor& status() const { return m_status; }
    Prefs& prefs() const { return m_prefs; }

    // Derived on every read.
    Presentation presentation() const;
    ActivityList activities() const;
    std::optional<ActivityKind> bubbleKind() const;
    BubblePlacement bubblePlacement() const;
    double wingWidth() const;
    QSizeF sizeFor(Presentation p) const;
    // Whether the idle notch shows the handle: only on a screen without a camera housing, with
    // the preference on, while idle and never while the session is locked.
    bool showsHandle() const;

    // Shows a level and keeps it for hudHideDelay after the last call.
    void showHUD(HUDKind kind, double level, bool muted);
    // Enters the lock presentation, or leaves it through unlockDelay of the unlocking symbol.
    void setLocked(bool locked);

signals:
    void notchChanged();
    void hasNotchChanged();
    void isExpandedChanged();
    void hudChanged();
    void lastHUDChanged();
    void lockChanged();
    void swipeOffsetChanged();
    void rightRoomChanged();
    void screenLockedChanged();
    // Any input of presentation, activities, bubbleKind, bubblePlacement, wingWidth, sizeFor or
    // showsHandle changed.
    void derivedChanged();

private:
    void setHUD(std::optional<HUDState> v);
    void setLock(std::optional<LockState> v);
    double wingWidthFor(Presentation p) const;

    NowPlayingService& m_media;
    StatusMonitor& m_status;
    Prefs& m_prefs;
    MainQueue& m_queue;

    QSizeF m_notch{185, 32};
    bool m_hasNotch = true;
    bool m_overFullscreen = false;
    bool m_isExpanded = false;
    std::optional<HUDState> m_hud;
    HUDState m_lastHUD{HUDKind::volume, 0.5, false};
    std::optional<LockState> m_lock;
    double m_swipeOffset = 0;
    bool m_swipeOffsetSpringsBack = false;
    std::optional<double> m_rightRoom;
    bool m_screenLocked = false;
    KeptJob m_hudTask;
    KeptJob m_lockTask;
};

} // namespace velmora
