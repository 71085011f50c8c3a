#pragma once

#include "notch/NotchModel.h"
#include "platform/PanelWindow.h"
#include "views/ActivityBubble.h"
#include "views/ExpandedView.h"
#include "views/FrameClock.h"
#include "views/Glow.h"
#include "views/NotchShape.h"
#include "views/ReplaceTransition.h"
#include "views/Spring.h"

#include <QImage>
#include <QObject>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QRegion>
#include <QSizeF>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class ActivityWings;

class HUDWings;
class LockWings;

// The whole drawing of one notch panel: the black outline continuing the hardware notch, the
// content of the current presentation inside it, and the activity bubble beside or below it.
// Every change between presentations morphs the outline (size and radii together) and
// cross-fades the contents. It is what a notch panel shows: it paints on the panel's request and
// asks the panel to repaint only what changed. Coordinates are the panel's, origin at its
// top-left. Main thread only.
class NotchView final : public QObject, public PanelContent {
    Q_OBJECT
public:
    static constexpr double shadowRadius = 18;
    static constexpr double shadowOffsetY = 8;
    static constexpr double shadowOpacity = 0.55;
    static constexpr double bubbleDistance = 6;
    static constexpr double bubbleInitialScale = 0.3;
    // The idle handle of a screen without a camera housing: the notch's outline shrunk to a short
    // pill, black with a faint light rim so that it reads on dark and light backgrounds alike.
    static constexpr NotchShape handleShape{2, 2.5};
    static constexpr double handleRimWidth = 1;
    static constexpr double handleRimOpacity = 0.3;
    // How often a frame is painted while only waveforms move.
    static constexpr double liveFrameInterval = 1.0 / 30;
    // How long the player stays closed before what only it draws is let go.
    static constexpr double releaseDelay = 5;
    // How long after a change of what the notch shows its garbage is handed back (the change's
    // transition is over by then).
    static constexpr double trimDelay = 2;

    // The resting look of the model's current state.
    struct Target {
        Presentation presentation = Presentation::idle;
        QSizeF content;   // sizeFor(presentation)
        NotchShape shape; // the presentation's radii
        double shadowOpacity = 0;
        double opacity = 1;
        double rim = 0; // the handle's light rim: 1 while the handle shows
        std::optional<ActivityKind> bubbleKind;
        NotchModel::BubblePlacement placement = NotchModel::BubblePlacement::below;
        double wingWidth = 0;
        double notchHeight = 0;
    };
    static Target targetFor(const NotchModel& model);
    static NotchShape shapeFor(Presentation p);

    struct BubbleLayer {
        ActivityKind kind;
        QRectF rect;        // the (h − 2) square at full scale
        double presence;    // scale 0.3 → 1 and opacity 0 → 1
        bool scalesFromTop; // below the notch: about its top edge; beside it: about its leading edge
    };
    struct Layout {
        QRectF frame; // the outline's rectangle: content width + 2 · top radius, content height
        NotchShape shape;
        double shadowOpacity = 0;
        double opacity = 1;
        double rim = 0;
        Presentation presentation = Presentation::idle;
        QRectF content;                   // the entering content, framed to its size, top centre
        double contentPresence = 1;       // 0 when a change starts, 1 once it is done
        bool leaving = false;             // a picture of the previous content still fades out
        std::vector<BubbleLayer> bubbles; // the entering one last
    };

    NotchView(NotchModel& model, FrameClock& clock, QSizeF panelSize = {680, 250}, QObject* parent = nullptr);
    ~NotchView() override;

    // The layout at the clock's current instant.
    Layout layout() const;
    void paint(QPainter& painter);
    // The outline and the bubbles as drawn now: what the panel shows without a compositor.
    QPainterPath visibleShape() const;
    // Whether the outline, a content change, the content itself or a bubble still moves.
    bool isAnimating() const;
    // Whether a waveform on show bounces, which needs frames of its own.
    bool isLive() const;

    void setDevicePixelRatio(double dpr);
    QSizeF panelSize() const { return m_panelSize; }

    // The springs the last changes used: for the outline and for the bubble's kind and placement.
    SpringParams outlineSpring() const { return m_width.params(); }
    SpringParams bubbleSpring() const;
    SpringParams bubblePlacementSpring() const { return m_bubbleDx.params(); }

    ExpandedView& expandedView() { return *m_expanded; }

    // PanelContent
    void setSurface(PanelSurface* surface) override;
    void paint(QPainter& painter, const QRect& exposed) override;
    // The outline and the bubbles, as the last paint drew them.
    QRegion coveredRegion() const override;
    void pointerEvent(const PanelPointerEvent& event) override;

    // Pointer input in panel coordinates; it reaches the expanded player's controls.
    void pointerMove(QPointF point);
    void pointerPress(QPointF point);
    void pointerRelease(QPointF point);
    void pointerLeave();

signals:
    // Part of the panel (panel coordinates) needs painting again.
    void updateRequested(const QRectF& rect);
    // A frame of the bouncing waveforms alone: this part of the panel needs painting now.
    void frameRequested(const QRectF& rect);

private:
    struct Bubble {
        std::unique_ptr<ActivityBubble> view;
        Spring presence;
    };

    void sync();
    void followSurface();
    void retarget(const Target& next, bool animate);
    FrameClock::Need frame(double now);
    QRectF frameRect(double now) const;
    QRectF contentRect(QSizeF content) const;
    static QPointF bubbleOffset(const Target& target);
    QRectF bubbleRect(const QRectF& frame, double now) const;
    void paintContent(QPainter& painter, Presentation p, const QRectF& rect, double now);
    // A frame of the bouncing waveforms alone, when `exposed` is all they touch and nothing else
    // moves; false when a whole paint is needed.
    bool paintLive(QPainter& painter, const QRect& exposed);
    // What a waveform's frame draws on, kept while the outline and the rectangle stay.
    struct Backdrop {
        QRect exposed;
        double dpr = 0;
        QRectF frame;
        NotchShape shape;
        double opacity = 0;
        QPainterPath outline;
        bool covered = false; // all of `exposed` lies inside the body: a plain black rectangle
        // Where `exposed` falls on device pixels: the outline's pixels there as a whole paint
        // draws them, the picture each frame is painted on, and its painter, clipped to the
        // outline where that is not a plain rectangle.
        QImage outlinePixels;
        QImage picture;
        std::unique_ptr<QPainter> painter;
    };
    Backdrop& backdrop(const Layout& l, const QRect& exposed, double dpr);
    static void paintOutline(QPainter& painter, const Backdrop& b);
    void paintWaveform(QPainter& painter, const Layout& l, double t);
    // The leaving picture and the entering content as they show at `now`.
    void paintContents(QPainter& painter, Presentation p, const QRectF& rect, double now);
    bool outlineMoves(double now) const;
    bool contentMoves(double now) const;
    std::vector<QRectF> liveRects() const;
    QRectF dirtyRect() const;
    void requestFull();
    void contentChanged();
    void scrubberTicked();
    double now() const;
    void releaseWhenClosed();
    void trimWhenSettled();

    NotchModel& m_model;
    FrameClock& m_clock;
    QSizeF m_panelSize;
    double m_dpr = 1;
    int m_listener = 0;

    Target m_target;
    Spring m_width, m_height, m_topRadius, m_bottomRadius, m_shadow, m_opacity, m_rim;
    ReplaceTransition m_change;
    QRectF m_leavingRect;
    QSizeF m_shadowBase{500, 156}; // the expanded body the shadow sprite is made for
    std::vector<Bubble> m_bubbles; // the current one last; the others leave
    Spring m_bubbleDx, m_bubbleDy; // from the frame's top-right corner to the bubble's
    QRectF m_lastDirty;
    PanelSurface* m_surface = nullptr;
    // The region of the last painted outline, remade only when the outline's shape moved.
    QPainterPath m_coveredPath;
    QRegion m_covered;
    bool m_wasMoving = false;
    // The instant of the last frame (or change): what the panel shows until the next one. Paints
    // that come between frames (an expose) draw the same instant, so the outline, and with it the
    // window's shape, only moves on frames.
    double m_frameTime = 0;
    std::optional<double> m_paintTime;
    KeptJob m_release;
    KeptJob m_trim;
    std::optional<GlowCache::LargeHold> m_openHold; // while this panel shows the open player
    double m_lastLiveFrame = -1;
    Backdrop m_backdrop; // the last one; the same frame after frame while only the waveform moves

    std::unique_ptr<ActivityWings> m_activityWings;
    std::unique_ptr<HUDWings> m_hudWings;
    std::unique_ptr<LockWings> m_lockWings;
    std::unique_ptr<ExpandedView> m_expanded;
};

} // namespace velmora
