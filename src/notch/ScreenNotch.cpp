#include "notch/ScreenNotch.h"

#include "nowplaying/NowPlayingService.h"
#include "platform/Haptics.h"
#include "platform/Pointer.h"
#include "prefs/Prefs.h"

#include <algorithm>
#include <cmath>

namespace velmora {

ScreenNotch::ScreenNotch(std::unique_ptr<NotchModel> model, std::unique_ptr<NotchPanel> panel,
                         const ContentFactory& content, Prefs& prefs, MainQueue& queue, Input input,
                         QObject* parent)
    : QObject(parent), m_model(std::move(model)), m_content(content(*m_model)), m_panel(std::move(panel)),
      m_prefs(prefs), m_queue(queue), m_input(input) {
    m_panel->window().setContent(m_content.get());
    // The panel takes the pointer only over the hot rectangle, which moves with what is shown.
    connect(m_model.get(), &NotchModel::derivedChanged, this, &ScreenNotch::refreshHotRect);
    connect(m_model.get(), &NotchModel::hasNotchChanged, this, &ScreenNotch::refreshHotRect);
    connect(m_model.get(), &NotchModel::screenLockedChanged, this, &ScreenNotch::followScreenLock);
}

ScreenNotch::~ScreenNotch() {
    m_panel->window().setContent(nullptr);
}

double ScreenNotch::topPanelHeight(const Screen& screen) {
    const QRectF& f = screen.frame;
    const QRectF& v = screen.visibleFrame;
    const double inset = (f.y() + f.height()) - (v.y() + v.height());
    // A top panel takes a strip of the screen; anything else is no top panel.
    return inset > 0 && inset <= f.height() / 2 ? inset : 0;
}

void ScreenNotch::update(const Screen& screen) {
    m_screen = screen;
    const std::optional<QSizeF> size = notchSize(screen);
    m_model->setHasNotch(size.has_value());

    const QRectF& f = screen.frame;
    const double maxY = f.y() + f.height();
    QSizeF notch;
    if (size) {
        // The panel covers the camera housing at the screen's top edge.
        notch = *size;
        m_top = maxY;
    } else {
        // As high as the desktop's top panel, and hanging from its lower edge so that the panel
        // and its clock stay visible and usable.
        const double panel = topPanelHeight(screen);
        notch = QSizeF(fallbackWidth, panel > 0 ? panel : fallbackHeight);
        m_top = maxY - panel;
    }
    m_model->setNotch(notch);
    // No housing hides the wings: a film or game shown fullscreen keeps its top edge.
    m_model->setOverFullscreen(!size && screen.fullscreenWindow);

    m_panel->setFrame({f.center().x() - panelWidth / 2, m_top - panelHeight, panelWidth, panelHeight});
    refreshHotRect();
}

QRectF ScreenNotch::hotRect() const {
    // A locked screen belongs to its locker: no notch takes the pointer there.
    if (m_model->screenLocked()) return {};
    const Presentation p = m_model->presentation();
    if (!m_model->hasNotch() && p == Presentation::idle) return handleHotRect();
    const QSizeF s = m_model->sizeFor(p);
    const QRectF& f = m_screen.frame;
    double w = s.width() + (p == Presentation::expanded ? 28 : 14);
    double h = s.height() + 2;
    double x = f.center().x() - w / 2;
    double y = m_top - s.height(); // from S.height below the notch's top to 2 above it
    if (m_model->bubbleKind()) {
        const double extra = m_model->notch().height() + 4;
        if (m_model->bubblePlacement() == NotchModel::BubblePlacement::below) {
            y -= extra;
            h += extra;
        } else {
            w += extra;
        }
    }
    if (p == Presentation::idle) {
        x -= 6;
        w += 12;
    } else if (p == Presentation::expanded) {
        x -= 10;
        y -= 10;
        w += 20;
        h += 20;
    }
    return {x, y, w, h};
}

QRectF ScreenNotch::handleHotRect() const {
    // Without a camera housing nothing is there to hover while idle, except the handle when shown.
    if (!m_model->showsHandle()) return {};
    const double w = NotchModel::handleSize.width() + 2 * handleHotMargin;
    // It hangs where the notch hangs (below a top panel) and, like every hot rectangle, reaches 2
    // points above that edge.
    return {m_screen.frame.center().x() - w / 2, m_top - handleHotDepth, w, handleHotDepth + 2};
}

void ScreenNotch::refreshHotRect() {
    // Global points (y up) to panel coordinates (origin at the panel's top-left, y down).
    const QRectF hot = hotRect();
    const QRectF panel = m_panel->frame();
    if (hot.isEmpty()) {
        m_panel->setHotRect({});
        return;
    }
    m_panel->setHotRect({hot.x() - panel.x(), (panel.y() + panel.height()) - (hot.y() + hot.height()),
                         hot.width(), hot.height()});
}

QPointF ScreenNotch::pointerLocation() const {
    return m_input.screens.fromNative(m_input.pointer.location());
}

bool ScreenNotch::isOnNotch(QPointF point) const {
    const QRectF hot = hotRect();
    // Left and bottom edges inside, right and top edges outside.
    return point.x() >= hot.left() && point.x() < hot.right() && point.y() >= hot.top() &&
           point.y() < hot.bottom();
}

void ScreenNotch::mouseMoved(QPointF point) {
    const bool inside = isOnNotch(point);
    m_panel->setIgnoresMouseEvents(!inside);

    if (inside) {
        m_closeTask.cancel();
        if (!m_isHovering && !m_model->isExpanded() && !m_model->lock() && !m_model->screenLocked()) {
            // The delay comes from a file a user can edit: anything but a finite wait of 0 or more
            // waits the default.
            const double delay = m_prefs.openDelay();
            const double wait = std::isfinite(delay) && delay >= 0 ? delay : defaultOpenDelay;
            m_openTask.start(m_queue, wait, this, [this] { setExpanded(true); });
        }
    } else {
        m_openTask.cancel();
        if (m_model->isExpanded() && !m_closeTask.isPending() &&
            m_input.pointer.pressedButtons() == Qt::NoButton) {
            m_closeTask.start(m_queue, closeDelay, this, [this] { setExpanded(false); });
        }
    }
    m_isHovering = inside;
}

void ScreenNotch::hapticTick() {
    if (m_prefs.haptics()) m_input.haptics.performAlignment();
}

void ScreenNotch::setExpanded(bool expanded) {
    if (m_model->isExpanded() == expanded) return;
    m_model->setExpanded(expanded);
    if (expanded) hapticTick();
    m_model->setSwipeOffset(0);
    mouseMoved(pointerLocation());
}

bool ScreenNotch::handleScroll(const ScrollEvent& event) {
    if (!m_isHovering) return false;
    if (m_model->presentation() == Presentation::idle) return false;
    if (!m_model->media().info()) return false;

    if (event.phase == ScrollPhase::ended || event.phase == ScrollPhase::cancelled) {
        m_swipeDistance = 0;
        m_swipeFired = false;
        m_model->springSwipeOffsetBack();
        return true;
    }
    if (event.phase == ScrollPhase::began) {
        m_swipeDistance = 0;
        m_swipeFired = false;
    }
    if (event.momentumPhase != ScrollPhase::none) return true; // inertia is swallowed
    if (std::abs(event.deltaX) <= std::abs(event.deltaY)) return false;

    m_swipeDistance += event.deltaX;
    m_model->setSwipeOffset(std::clamp(m_swipeDistance * swipeFactor, -swipeLimit, swipeLimit));
    if (!m_swipeFired && std::abs(m_swipeDistance) > swipeThreshold) {
        m_swipeFired = true;
        m_model->media().runCommand(m_swipeDistance < 0 ? QStringList{"send", "4"}
                                                        : QStringList{"send", "5"});
        hapticTick();
    }
    return true;
}

void ScreenNotch::followScreenLock() {
    if (!m_model->screenLocked()) return;
    // Whatever was about to open must not open over the locker, and an open player closes.
    cancelTasks();
    m_model->setExpanded(false);
    m_model->setSwipeOffset(0);
    m_swipeDistance = 0;
    m_swipeFired = false;
    mouseMoved(pointerNowhere);
}

void ScreenNotch::cancelTasks() {
    m_openTask.cancel();
    m_closeTask.cancel();
}

} // namespace velmora
