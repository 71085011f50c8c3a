#pragma once

#include "notch/NotchModel.h"
#include "notch/NotchPanel.h"
#include "platform/MainQueue.h"
#include "platform/Screens.h"
#include "platform/ScrollEvent.h"

#include <QObject>

#include <functional>
#include <memory>

namespace velmora {

class Haptics;
class PanelContent;
class Pointer;

// One chosen screen's notch: its model, its panel and what the panel shows. Lives while its
// screen stays chosen. Main thread only.
class ScreenNotch final : public QObject {
    Q_OBJECT
public:
    static constexpr double panelWidth = 680;
    static constexpr double panelHeight = 250;
    static constexpr double fallbackWidth = 200;
    static constexpr double fallbackHeight = 24;
    static constexpr double closeDelay = 0.12;
    static constexpr double defaultOpenDelay = 0.12;
    static constexpr double swipeFactor = 0.35;
    static constexpr double swipeLimit = 22;
    static constexpr double swipeThreshold = 60;
    // The idle handle's hot rectangle reaches this far beyond the mark on each side and this far
    // below the top edge, so it is easy to hit.
    static constexpr double handleHotMargin = 20;
    static constexpr double handleHotDepth = 12;

    // What the notch asks of the platform about the pointer. Everything must outlive the notch.
    struct Input {
        Pointer& pointer;
        Haptics& haptics;
        Screens& screens;
    };

    using ContentFactory = std::function<std::unique_ptr<PanelContent>(NotchModel&)>;

    ScreenNotch(std::unique_ptr<NotchModel> model, std::unique_ptr<NotchPanel> panel,
                const ContentFactory& content, Prefs& prefs, MainQueue& queue, Input input,
                QObject* parent = nullptr);
    ~ScreenNotch() override;

    NotchModel& model() const { return *m_model; }
    NotchPanel& panel() const { return *m_panel; }
    // A hold on the panel for work that may outlive this notch (the panel leaving the lock-screen
    // space after an unlock, even when its screen is unplugged meanwhile).
    std::shared_ptr<NotchPanel> sharedPanel() const { return m_panel; }
    PanelContent& content() const { return *m_content; }
    const Screen& screen() const { return m_screen; }

    // Stores the screen, measures its notch and places the panel.
    void update(const Screen& screen);
    // The height of the desktop's panel along the screen's top edge; 0 when it has none.
    static double topPanelHeight(const Screen& screen);
    // Where the notch hangs from: the y of its top edge in global points.
    double top() const { return m_top; }

    // Cancels the pending open and close jobs.
    void cancelTasks();

    // Where the pointer counts as on the notch, in global points; empty when nowhere (always while
    // the session is locked).
    QRectF hotRect() const;
    // Whether `point` (global points) is inside the hot rectangle.
    bool isOnNotch(QPointF point) const;
    // The pointer is at `point` (global points): hover, open after the delay, close after leaving.
    void mouseMoved(QPointF point);
    void setExpanded(bool expanded);
    // True when the notch used or swallowed the event.
    bool handleScroll(const ScrollEvent& event);

    bool isHovering() const { return m_isHovering; }
    bool hasPendingOpen() const { return m_openTask.isPending(); }
    bool hasPendingClose() const { return m_closeTask.isPending(); }
    // Where the pointer is now, in global points.
    QPointF pointerLocation() const;

private:
    QRectF handleHotRect() const;
    void refreshHotRect();
    void followScreenLock();
    void hapticTick();

    // Destroyed in reverse: the panel lets go of its content before the content and the model go.
    std::unique_ptr<NotchModel> m_model;
    std::unique_ptr<PanelContent> m_content;
    std::shared_ptr<NotchPanel> m_panel;
    Prefs& m_prefs;
    MainQueue& m_queue;
    Input m_input;
    Screen m_screen;
    double m_top = 0;

    bool m_isHovering = false;
    double m_swipeDistance = 0;
    bool m_swipeFired = false;
    KeptJob m_openTask;
    KeptJob m_closeTask;
};

} // namespace velmora
