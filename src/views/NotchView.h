#pragma once

#include "notch/NotchModel.h"
#include "views/ActivityBubble.h"
#include "views/ExpandedView.h"
#include "views/NotchShape.h"
#include "views/Spring.h"

#include <QImage>
#include <QObject>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace velmora {

class FrameClock;
class ActivityWings;
class HUDWings;
class LockWings;

// The whole drawing of one notch panel: the black outline continuing the hardware notch, the
// content of the current presentation inside it, and the activity bubble beside or below it.
// Every change between presentations morphs the outline (size and radii together) and
// cross-fades the contents. Coordinates are the panel's, origin at its top-left. Main thread only.
class NotchView final : public QObject {
    Q_OBJECT
public:
    static constexpr double shadowRadius = 18;
    static constexpr double shadowOffsetY = 8;
    static constexpr double shadowOpacity = 0.55;
    static constexpr double bubbleDistance = 6;
    static constexpr double bubbleInitialScale = 0.3;

    // The resting look of a presentation, as the model's state gives it.
    struct Target {
        Presentation presentation = Presentation::idle;
        QSizeF content;   // sizeFor(presentation)
        NotchShape shape; // radii of the presentation
        double shadowOpacity = 0;
        double opacity = 1;
        std::optional<ActivityKind> bubbleKind;
        NotchModel::BubblePlacement placement = NotchModel::BubblePlacement::below;
        double wingWidth = 0;
        double notchHeight = 0;
    };
    static Target targetFor(const NotchModel& model);

    // A content drawn in the outline: the entering one live, leaving ones from their snapshot.
    struct ContentLayer {
        Presentation presentation;
        QRectF rect;     // framed to its presentation's size, top centre of the outline
        double presence; // 1 shown, 0 gone
    };
    struct BubbleLayer {
        ActivityKind kind;
        QRectF rect;        // (h − 2) square at full scale
        double presence;    // scale 0.3 → 1 and opacity 0 → 1
        bool scalesFromTop; // below the notch: about its top edge; beside: about its leading edge
    };
    struct Layout {
        QRectF frame; // the outline's rectangle: content width + 2 · top radius
        NotchShape shape;
        double shadowOpacity = 0;
        double opacity = 1;
        ContentLayer content;
        std::vector<ContentLayer> leaving;
        std::vector<BubbleLayer> bubbles; // entering last
    };

    NotchView(NotchModel& model, FrameClock& clock, QSizeF panelSize = {680, 250}, QObject* parent = nullptr);
    ~NotchView() override;

    // The layout at the clock's current instant.
    Layout layout() const;
    void paint(QPainter& painter) const;
    // The outline (and the bubbles) as drawn now: what the panel shows without a compositor.
    QPainterPath visibleShape() const;
    // Whether an outline, content or bubble transition still moves.
    bool isAnimating() const;
    // Whether something shown draws frames of its own (a playing waveform).
    bool isLive() const;

    void setDevicePixelRatio(double dpr);
    double devicePixelRatio() const { return m_dpr; }
    QSizeF panelSize() const { return m_panelSize; }

    // The springs the last change started, for the outline and for the bubble.
    SpringParams outlineSpring() const { return m_width.params(); }
    SpringParams bubbleSpring() const;
    SpringParams bubblePlacementSpring() const { return m_bubbleDx.params(); }

    ExpandedView& expandedView() { return *m_expanded; }

    // Pointer input in panel coordinates; it reaches the expanded player's controls.
    void pointerMove(QPointF point);
    void pointerPress(QPointF point);
    void pointerRelease(QPointF point);
    void pointerLeave();

signals:
    // Part of the panel (panel coordinates) needs painting again.
    void updateRequested(const QRectF& rect);

private:
    struct Leaving {
        Presentation presentation;
        QRectF rect; // relative to the outline's top centre
        QImage snapshot;
        Spring presence;
    };
    struct Bubble {
        std::unique_ptr<ActivityBubble> view;
        Spring presence;
    };

    void sync();
    void retarget(const Target& next, bool animate);
    void frameTick();
    QRectF frameRect(double now) const;
    QRectF bubbleRect(const QRectF& frame, double topRadius, double now) const;
    QRectF contentRect(const QRectF& frame, QSizeF content) const;
    void paintContent(QPainter& painter, Presentation p, const QRectF& rect) const;
    QImage snapshotOf(Presentation p, QSizeF size) const;
    QRectF dirtyRect() const;
    void requestUpdate(const QRectF& rect);
    void wake();
    double now() const;

    NotchModel& m_model;
    FrameClock& m_clock;
    QSizeF m_panelSize;
    double m_dpr = 1;
    int m_listener = 0;

    Target m_target;
    Spring m_width, m_height, m_topRadius, m_bottomRadius, m_shadow, m_opacity;
    Spring m_contentIn{{}, 1.0};
    std::vector<Leaving> m_leaving;
    std::vector<Bubble> m_bubbles; // the current one last; others leave
    Spring m_bubbleDx, m_bubbleDy, m_bubblePad;
    QRectF m_lastDirty;

    std::unique_ptr<ActivityWings> m_activityWings;
    std::unique_ptr<HUDWings> m_hudWings;
    std::unique_ptr<LockWings> m_lockWings;
    std::unique_ptr<ExpandedView> m_expanded;
};

} // namespace velmora
