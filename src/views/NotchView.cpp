#include "views/NotchView.h"

#include "nowplaying/NowPlayingService.h"
#include "prefs/Prefs.h"
#include "views/FrameClock.h"
#include "views/Glow.h"
#include "views/Style.h"
#include "views/Wings.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QPen>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

// Frame timing for the morph benchmark: "frames.debug=true" in QT_LOGGING_RULES.
Q_LOGGING_CATEGORY(lcNotchFrames, "frames", QtWarningMsg)

namespace velmora {
namespace {

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// The shadow's sprite has this many pixels per deviation of its blur.
constexpr double shadowSpriteDeviation = 2;

// How far the shadow reaches beyond the outline: three deviations of its blur, and its offset below.
constexpr double shadowReach = NotchView::shadowRadius * 1.5 + 2;

bool isPlaying(const NowPlayingService& media) {
    return media.info() && media.info()->isPlaying;
}

// Glow sprites above this size belong to the open player (its shadow, its artwork's glow).
constexpr qsizetype largeSprite = 16 * 1024;

double wallMonotonicMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

NotchShape NotchView::shapeFor(Presentation p) {
    switch (p) {
    case Presentation::idle:
        return {7, 10};
    case Presentation::activity:
    case Presentation::hud:
    case Presentation::lock:
        return {7, 14};
    case Presentation::expanded:
        return {14, 30};
    }
    return {7, 10};
}

NotchView::Target NotchView::targetFor(const NotchModel& model) {
    Target t;
    t.presentation = model.presentation();
    t.content = model.sizeFor(t.presentation);
    t.shape = shapeFor(t.presentation);
    t.shadowOpacity = t.presentation == Presentation::expanded ? shadowOpacity : 0;
    // Without a camera housing there is no notch to continue while idle.
    t.opacity = model.hasNotch() || t.presentation != Presentation::idle ? 1 : 0;
    if (model.showsHandle()) {
        // Housing-less and idle: the outline shrinks to the handle instead of vanishing.
        t.content = NotchModel::handleSize;
        t.shape = handleShape;
        t.opacity = 1;
        t.rim = 1;
    }
    t.bubbleKind = model.bubbleKind();
    t.placement = model.bubblePlacement();
    t.wingWidth = model.wingWidth();
    t.notchHeight = model.notch().height();
    return t;
}

NotchView::NotchView(NotchModel& model, FrameClock& clock, QSizeF panelSize, QObject* parent)
    : QObject(parent), m_model(model), m_clock(clock), m_panelSize(panelSize),
      m_activityWings(std::make_unique<ActivityWings>(model, model.media(), model.prefs())),
      m_hudWings(std::make_unique<HUDWings>(model, model.prefs())),
      m_lockWings(std::make_unique<LockWings>(model, model.media(), model.prefs())),
      m_expanded(std::make_unique<ExpandedView>(model, clock.queue())) {
    m_expanded->setOnChange([this] { contentChanged(); });
    m_expanded->setOnTick([this] { scrubberTicked(); });
    m_frameTime = m_clock.now();
    retarget(targetFor(model), false);

    // Everything drawn comes from these; each change re-derives the target and repaints.
    const auto resync = [this] { sync(); };
    for (auto signal : {&NotchModel::derivedChanged, &NotchModel::hasNotchChanged, &NotchModel::notchChanged,
                        &NotchModel::swipeOffsetChanged, &NotchModel::hudChanged, &NotchModel::lastHUDChanged,
                        &NotchModel::lockChanged})
        connect(&model, signal, this, resync);
    NowPlayingService& media = model.media();
    for (auto signal : {&NowPlayingService::infoChanged, &NowPlayingService::artworkChanged,
                        &NowPlayingService::accentColorChanged})
        connect(&media, signal, this, resync);
    Prefs& prefs = model.prefs();
    for (auto signal : {&Prefs::glowChanged, &Prefs::accentChanged, &Prefs::hudPercentageChanged})
        connect(&prefs, signal, this, resync);

    connect(this, &NotchView::updateRequested, this, [this](const QRectF& rect) {
        if (m_surface) m_surface->update(rect.toAlignedRect());
    });
    connect(this, &NotchView::frameRequested, this, [this](const QRectF& rect) {
        if (m_surface) m_surface->updateNow(rect.toAlignedRect());
    });
    m_listener = m_clock.addListener([this](double t) { return frame(t); });
    if (isLive()) m_clock.wake();
    if (m_target.presentation != Presentation::expanded)
        trimWhenSettled(); // start-up leaves garbage of its own, handed back before the notch rests
}

NotchView::~NotchView() {
    m_clock.removeListener(m_listener);
}

void NotchView::releaseWhenClosed() {
    m_release.start(m_clock.queue(), releaseDelay, this, [] {
        // Another panel's open player still draws them.
        if (GlowCache::shared().largeHeld()) return;
        GlowCache::shared().releaseLarger(largeSprite);
        // Freed blocks go back to the system, not only to the allocator's free lists.
        malloc_trim(0);
    });
}

void NotchView::trimWhenSettled() {
    m_trim.start(m_clock.queue(), trimDelay, this, [] { malloc_trim(0); });
}

double NotchView::now() const {
    return m_paintTime ? *m_paintTime : m_clock.now();
}

void NotchView::setDevicePixelRatio(double dpr) {
    if (!(dpr > 0) || dpr == m_dpr) return;
    m_dpr = dpr;
    emit updateRequested(QRectF(QPointF(0, 0), m_panelSize));
}

SpringParams NotchView::bubbleSpring() const {
    return m_bubbles.empty() ? openSpring : m_bubbles.back().presence.params();
}

void NotchView::sync() {
    m_frameTime = m_clock.now();
    retarget(targetFor(m_model), true);
    // A change (a new track and its artwork, a HUD, the player opening or closing) leaves garbage
    // of its own: the pictures of its transition and the frames of its morph.
    trimWhenSettled();
    m_expanded->refresh();
    requestFull();
    // Judged at the frame's instant, which the next paint draws: slow work above (picturing a
    // change under load) moves the clock on, and by now the springs may have settled.
    m_paintTime = m_frameTime;
    const bool moves = isAnimating();
    m_paintTime.reset();
    // Then the next frame repaints the whole outline again, so this paint's outline goes.
    m_wasMoving = m_wasMoving || moves;
    if (moves || isLive()) m_clock.wake();
}

void NotchView::contentChanged() {
    m_frameTime = m_clock.now();
    // A control of the player changed by itself: its hover, press, scrubber tick.
    emit updateRequested(contentRect(m_target.content).intersected(QRectF(QPointF(0, 0), m_panelSize)));
    if (isAnimating()) m_clock.wake();
}

void NotchView::scrubberTicked() {
    // Twice a second only the time and the fill move: the whole player, artwork and all, is not
    // painted again for them.
    const QRectF row = m_expanded->scrubberDirtyRect(m_target.content);
    if (row.isEmpty()) return contentChanged();
    m_frameTime = m_clock.now();
    const QRectF content = contentRect(m_target.content);
    emit updateRequested(row.translated(content.topLeft()).intersected(content));
}

void NotchView::retarget(const Target& next, bool animate) {
    const double t = now();
    const Target prev = m_target;
    m_target = next;
    const bool isOpen = next.presentation == Presentation::expanded;
    if (isOpen != m_openHold.has_value()) {
        if (isOpen)
            m_openHold.emplace();
        else
            m_openHold.reset();
    }
    if (animate && (prev.presentation == Presentation::expanded) != isOpen) {
        if (isOpen)
            m_release.cancel();
        else
            releaseWhenClosed();
    }
    if (next.presentation == Presentation::expanded) m_shadowBase = next.content;

    if (!animate) {
        m_width.jumpTo(next.content.width());
        m_height.jumpTo(next.content.height());
        m_topRadius.jumpTo(next.shape.topRadius);
        m_bottomRadius.jumpTo(next.shape.bottomRadius);
        m_shadow.jumpTo(next.shadowOpacity);
        m_opacity.jumpTo(next.opacity);
        m_rim.jumpTo(next.rim);
        m_change.finish();
        m_bubbles.clear();
        if (next.bubbleKind)
            m_bubbles.push_back(
                {std::make_unique<ActivityBubble>(m_model.media(), m_model.prefs(), *next.bubbleKind),
                 Spring(openSpring, 1.0)});
        m_expanded->setShown(next.presentation == Presentation::expanded);
        m_bubbleDx.jumpTo(bubbleOffset(next).x());
        m_bubbleDy.jumpTo(bubbleOffset(next).y());
    } else if (prev.presentation != next.presentation) {
        const double changeStart = lcNotchFrames().isDebugEnabled() ? wallMonotonicMs() : 0;
        // Opening into the player springs open; every other change closes with the firmer spring.
        const SpringParams spring = next.presentation == Presentation::expanded ? openSpring : closeSpring;
        // What shows now, a change still under way included, leaves as a picture of itself.
        const QRectF shown = contentRect(prev.content);
        const QRectF rect = m_change.isActive(t) ? shown.united(m_leavingRect) : shown;
        QImage leaving;
        if (prev.presentation != Presentation::idle || m_change.isActive(t))
            leaving = ReplaceTransition::capture(
                rect, m_dpr, [&](QPainter& p) { paintContents(p, prev.presentation, shown, t); });
        ReplaceTransition::Config config = ReplaceTransition::blurDownUp();
        config.spring = spring;
        config.scalesFromTop = true; // the outline grows and shrinks from the top edge
        m_change.start(leaving, rect, t, config);
        m_leavingRect = rect;
        m_expanded->setShown(next.presentation == Presentation::expanded);
        if (next.presentation != Presentation::idle) {
            // The entering content is pictured once too: it sharpens out of a blur.
            const QRectF entering = contentRect(next.content);
            m_change.setEntering(
                ReplaceTransition::capture(
                    entering, m_dpr, [&](QPainter& p) { paintContent(p, next.presentation, entering, t); }),
                entering);
        }

        m_width.setTarget(next.content.width(), t, spring);
        m_height.setTarget(next.content.height(), t, spring);
        m_topRadius.setTarget(next.shape.topRadius, t, spring);
        m_bottomRadius.setTarget(next.shape.bottomRadius, t, spring);
        m_shadow.setTarget(next.shadowOpacity, t, spring);
        m_opacity.setTarget(next.opacity, t, spring);
        m_rim.setTarget(next.rim, t, spring);
        if (changeStart > 0)
            qCDebug(lcNotchFrames, "change %.3f %.3f %d", changeStart, wallMonotonicMs() - changeStart,
                    int(next.presentation));
    } else if (prev.content != next.content || prev.opacity != next.opacity || prev.rim != next.rim) {
        // Within one presentation only the size moves, with the content spring; idle also
        // changes its radii when the handle comes or goes.
        m_width.setTarget(next.content.width(), t, contentSpring);
        m_height.setTarget(next.content.height(), t, contentSpring);
        m_topRadius.setTarget(next.shape.topRadius, t, contentSpring);
        m_bottomRadius.setTarget(next.shape.bottomRadius, t, contentSpring);
        m_opacity.setTarget(next.opacity, t, contentSpring);
        m_rim.setTarget(next.rim, t, contentSpring);
    }
    if (!animate) return;

    if (prev.bubbleKind != next.bubbleKind) {
        for (Bubble& b : m_bubbles)
            b.presence.setTarget(0, t, openSpring);
        if (next.bubbleKind) {
            Bubble b{std::make_unique<ActivityBubble>(m_model.media(), m_model.prefs(), *next.bubbleKind),
                     Spring(openSpring, 0.0)};
            b.presence.setTarget(1, t, openSpring);
            m_bubbles.push_back(std::move(b));
        }
    }
    const QPointF offset = bubbleOffset(next);
    if (!prev.bubbleKind) {
        // A bubble that appears starts where it belongs.
        m_bubbleDx.jumpTo(offset.x());
        m_bubbleDy.jumpTo(offset.y());
    } else {
        m_bubbleDx.setTarget(offset.x(), t, contentSpring);
        m_bubbleDy.setTarget(offset.y(), t, contentSpring);
    }
}

QRectF NotchView::frameRect(double t) const {
    const double w = std::max(0.0, m_width.value(t) + 2 * m_topRadius.value(t));
    const double h = std::max(0.0, m_height.value(t));
    // The left edge on a device pixel keeps the straight sides sharp.
    const double x = std::round((m_panelSize.width() - w) / 2 * m_dpr) / m_dpr;
    return {x, 0, w, h};
}

QRectF NotchView::contentRect(QSizeF content) const {
    const double x = std::round((m_panelSize.width() - content.width()) / 2 * m_dpr) / m_dpr;
    return {x, 0, content.width(), content.height()};
}

QPointF NotchView::bubbleOffset(const Target& g) {
    // From the frame's top-right corner to the bubble's: beside the notch, 1 point down so it
    // sits centred on the notch's height; or centred under the right wing.
    const double side = g.notchHeight - 2;
    if (g.placement == NotchModel::BubblePlacement::beside)
        return {side + bubbleDistance, (g.notchHeight - side) * 0.5};
    return {-((g.wingWidth - side) * 0.5 + g.shape.topRadius), g.notchHeight + bubbleDistance};
}

QRectF NotchView::bubbleRect(const QRectF& frame, double t) const {
    const double side = m_target.notchHeight - 2;
    const double right = frame.right() + m_bubbleDx.value(t);
    const double top = frame.top() + m_bubbleDy.value(t);
    return {right - side, top, side, side};
}

NotchView::Layout NotchView::layout() const {
    const double t = now();
    Layout l;
    l.frame = frameRect(t);
    l.shape = {std::max(0.0, m_topRadius.value(t)), std::max(0.0, m_bottomRadius.value(t))};
    l.shadowOpacity = clamp01(m_shadow.value(t));
    l.opacity = clamp01(m_opacity.value(t));
    l.rim = clamp01(m_rim.value(t));
    l.presentation = m_target.presentation;
    l.content = contentRect(m_target.content);
    l.contentPresence = clamp01(m_change.progress(t));
    l.leaving = m_change.isActive(t);
    const bool below = m_target.placement == NotchModel::BubblePlacement::below;
    for (const Bubble& b : m_bubbles) {
        const double presence = clamp01(b.presence.value(t));
        if (presence > 0) l.bubbles.push_back({b.view->kind(), bubbleRect(l.frame, t), presence, below});
    }
    return l;
}

bool NotchView::outlineMoves(double t) const {
    for (const Spring* s : {&m_width, &m_height, &m_topRadius, &m_bottomRadius, &m_shadow, &m_opacity, &m_rim,
                            &m_bubbleDx, &m_bubbleDy})
        if (!s->isSettled(t)) return true;
    for (const Bubble& b : m_bubbles)
        if (!b.presence.isSettled(t)) return true;
    return m_change.isActive(t);
}

bool NotchView::contentMoves(double t) const {
    switch (m_target.presentation) {
    case Presentation::idle:
        return false;
    case Presentation::activity:
        return m_activityWings->isAnimating(t) && !m_activityWings->onlyWaveformMoves(t);
    case Presentation::hud:
        return m_hudWings->isAnimating(t);
    case Presentation::lock:
        return m_lockWings->isAnimating(t) && !m_lockWings->onlyWaveformMoves(t);
    case Presentation::expanded:
        return m_expanded->isAnimating();
    }
    return false;
}

bool NotchView::isAnimating() const {
    const double t = now();
    return outlineMoves(t) || contentMoves(t);
}

bool NotchView::isLive() const {
    if (m_opacity.target() <= 0) return false;
    const NowPlayingService& media = m_model.media();
    if (!isPlaying(media)) return false;
    switch (m_target.presentation) {
    case Presentation::expanded:
    case Presentation::lock:
        return true;
    case Presentation::activity: {
        const ActivityList activities = m_model.activities();
        if (activities.isEmpty() || activities[0] == ActivityKind::music) return true;
        break;
    }
    default:
        break;
    }
    return m_target.bubbleKind == ActivityKind::music;
}

std::vector<QRectF> NotchView::liveRects() const {
    std::vector<QRectF> out;
    const QRectF content = contentRect(m_target.content);
    QRectF wave;
    switch (m_target.presentation) {
    case Presentation::activity:
        wave = m_activityWings->waveformDirtyRect();
        break;
    case Presentation::lock:
        wave = m_lockWings->waveformDirtyRect();
        break;
    case Presentation::expanded:
        wave = m_expanded->waveformDirtyRect(content.size());
        break;
    default:
        break;
    }
    if (!wave.isEmpty()) out.push_back(wave.translated(content.topLeft()));
    const double t = now();
    if (!m_bubbles.empty()) {
        const QRectF bubble = m_bubbles.back().view->waveformDirtyRect(bubbleRect(frameRect(t), t));
        if (!bubble.isEmpty()) out.push_back(bubble);
    }
    return out;
}

FrameClock::Need NotchView::frame(double t) {
    m_frameTime = t;
    // Finished changes let go of their pictures and their leaving bubbles.
    if (!m_change.isActive(t)) m_change.finish();
    std::erase_if(m_bubbles,
                  [t](const Bubble& b) { return b.presence.isSettled(t) && b.presence.target() <= 0; });
    const bool moving = outlineMoves(t) || contentMoves(t);
    if (moving || m_wasMoving) {
        requestFull();
    } else if (t - m_lastLiveFrame >= liveFrameInterval * 0.75) {
        // Only the waveforms bounce: their own rectangles are all that changes, and bars a few
        // points tall move smoothly at half the frame rate, for half the work. Every other tick of
        // full frames; every relaxed tick, also one that comes early after a late one (a loaded
        // machine), or each such pair would drop a frame.
        m_lastLiveFrame = t;
        for (const QRectF& r : liveRects())
            emit frameRequested(r);
    }
    if (m_wasMoving && !moving && lcNotchFrames().isDebugEnabled())
        qCDebug(lcNotchFrames, "still %.3f", wallMonotonicMs());
    m_wasMoving = moving;
    if (moving) return true;
    return isLive() ? FrameClock::Need::relaxed() : FrameClock::Need(false);
}

QRectF NotchView::dirtyRect() const {
    const Layout l = layout();
    QRectF r = l.frame.adjusted(-shadowReach, 0, shadowReach, shadowReach + shadowOffsetY);
    if (m_change.isActive(now())) r = r.united(m_leavingRect);
    for (const BubbleLayer& b : l.bubbles)
        r = r.united(b.rect.adjusted(-8, -8, 8, 8));
    return r;
}

void NotchView::requestFull() {
    // The previous area too, so nothing stays behind where the outline was. Both at the instant
    // the next paint draws, the frame's: slow work since (picturing a change under load) moves
    // the clock on, and an outline remembered smaller than the one painted leaves pixels behind.
    const std::optional<double> paintTime = m_paintTime;
    m_paintTime = std::max(m_frameTime, 0.0);
    const QRectF r = dirtyRect();
    m_paintTime = paintTime;
    const QRectF area = r.united(m_lastDirty);
    m_lastDirty = r;
    emit updateRequested(area.intersected(QRectF(QPointF(0, 0), m_panelSize)));
}

void NotchView::paintContent(QPainter& painter, Presentation p, const QRectF& rect, double t) {
    if (p == Presentation::idle) return;
    painter.save();
    painter.translate(rect.topLeft());
    switch (p) {
    case Presentation::idle:
        break;
    case Presentation::activity:
        m_activityWings->paint(painter, t);
        break;
    case Presentation::hud:
        m_hudWings->paint(painter, t);
        break;
    case Presentation::lock:
        m_lockWings->paint(painter, t);
        break;
    case Presentation::expanded:
        m_expanded->paint(painter, rect.size());
        break;
    }
    painter.restore();
}

void NotchView::paintContents(QPainter& painter, Presentation p, const QRectF& rect, double t) {
    m_change.paintLeaving(painter, t);
    m_change.beginEntering(painter, QPointF(rect.center().x(), rect.top()), t);
    paintContent(painter, p, rect, t);
    painter.restore();
}

void NotchView::paint(QPainter& painter) {
    if (painter.device()) m_dpr = painter.device()->devicePixelRatio();
    const double t = now();
    const Layout l = layout();
    if (l.opacity <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * l.opacity);
    const QPainterPath outline = l.shape.path(l.frame);

    if (l.shadowOpacity > 0) {
        // The expanded body's shadow, blurred once and stretched while the outline morphs, so no
        // frame blurs anything. A blur this wide holds no detail: it is made at a few pixels per
        // blur deviation and drawn enlarged, a tiny image instead of a full-resolution one.
        const QRectF body = l.frame.adjusted(l.shape.topRadius, 0, -l.shape.topRadius, 0);
        const double spriteDpr = std::min(m_dpr, shadowSpriteDeviation / (shadowRadius / 2));
        const GlowSprite& sprite = GlowCache::shared().roundedRect(
            m_shadowBase, shapeFor(Presentation::expanded).bottomRadius, Qt::black, shadowRadius, spriteDpr);
        const double sx = body.width() / std::max(1.0, m_shadowBase.width());
        const double sy = body.height() / std::max(1.0, m_shadowBase.height());
        const QSizeF size = QSizeF(sprite.image.size()) / spriteDpr;
        const QRectF target(body.left() + sprite.offset.x() * sx,
                            body.top() + shadowOffsetY + sprite.offset.y() * sy, size.width() * sx,
                            size.height() * sy);
        painter.save();
        painter.setOpacity(painter.opacity() * l.shadowOpacity);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, sprite.image);
        painter.restore();
    }

    painter.fillPath(outline, Qt::black);
    if (l.rim > 0) {
        // The rim follows the sides and the bottom; the top edge lies along the screen's edge.
        // It runs just inside the outline, so it shows also where the panel is cut to the outline.
        const double half = handleRimWidth / 2;
        painter.save();
        painter.setClipRect(l.frame.adjusted(-1, handleRimWidth, 1, 1), Qt::IntersectClip);
        painter.setPen(QPen(QColor(255, 255, 255, qRound(255 * handleRimOpacity * l.rim)), handleRimWidth));
        painter.drawPath(l.shape.path(l.frame.adjusted(half, 0, -half, -half)));
        painter.restore();
    }

    painter.save();
    painter.setClipPath(outline, Qt::IntersectClip);
    paintContents(painter, l.presentation, l.content, t);
    painter.restore();

    for (std::size_t i = 0, shown = 0; i < m_bubbles.size(); ++i) {
        if (clamp01(m_bubbles[i].presence.value(t)) <= 0) continue;
        const BubbleLayer& b = l.bubbles[shown++];
        painter.save();
        const double scale = bubbleInitialScale + (1 - bubbleInitialScale) * b.presence;
        const QPointF anchor = b.scalesFromTop ? QPointF(b.rect.center().x(), b.rect.top())
                                               : QPointF(b.rect.left(), b.rect.center().y());
        painter.translate(anchor);
        painter.scale(scale, scale);
        painter.translate(-anchor);
        painter.setOpacity(painter.opacity() * b.presence);
        m_bubbles[i].view->paint(painter, b.rect, t);
        painter.restore();
    }
    painter.restore();
}

QPainterPath NotchView::visibleShape() const {
    const Layout l = layout();
    QPainterPath shape;
    shape.setFillRule(Qt::WindingFill);
    if (l.opacity <= 0) return shape;
    shape = l.shape.path(l.frame);
    for (const BubbleLayer& b : l.bubbles)
        shape.addEllipse(b.rect);
    return shape;
}

void NotchView::setSurface(PanelSurface* surface) {
    m_surface = surface;
    if (!surface) return;
    followSurface();
    requestFull();
}

void NotchView::followSurface() {
    // The panel is placed (and sized) after it gets its content, and may move to another screen.
    const QSizeF size(m_surface->size());
    if (!size.isEmpty()) m_panelSize = size;
    m_dpr = m_surface->devicePixelRatio();
}

NotchView::Backdrop& NotchView::backdrop(const Layout& l, const QRect& exposed, double dpr) {
    Backdrop& b = m_backdrop;
    if (b.dpr == dpr && b.exposed == exposed && b.frame == l.frame &&
        b.shape.topRadius == l.shape.topRadius && b.shape.bottomRadius == l.shape.bottomRadius &&
        b.opacity == l.opacity)
        return b;
    b.painter.reset(); // before the picture it paints on goes
    b.exposed = exposed;
    b.dpr = dpr;
    b.frame = l.frame;
    b.shape = l.shape;
    b.opacity = l.opacity;
    b.outline = l.shape.path(l.frame);
    b.covered = l.shape.covers(l.frame, QRectF(exposed));
    b.outlinePixels = QImage();
    b.picture = QImage();
    const QRectF exact(exposed.x() * dpr, exposed.y() * dpr, exposed.width() * dpr, exposed.height() * dpr);
    // Pictures only where the rectangle's edges fall on device pixels, so that copying them is exact.
    if (exact.toAlignedRect() != exact) return b;

    b.outlinePixels = QImage(exact.toAlignedRect().size(), QImage::Format_ARGB32_Premultiplied);
    b.outlinePixels.setDevicePixelRatio(dpr);
    b.outlinePixels.fill(Qt::transparent);
    {
        QPainter painter(&b.outlinePixels);
        painter.translate(-QPointF(exposed.topLeft()));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(l.opacity);
        paintOutline(painter, b);
    }
    // A clip to the outline changes nothing where the outline covers every pixel whole.
    bool clips = false;
    for (int y = 0; y < b.outlinePixels.height() && !clips; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(b.outlinePixels.constScanLine(y));
        clips = std::any_of(line, line + b.outlinePixels.width(), [](QRgb c) { return qAlpha(c) != 255; });
    }
    b.picture = b.outlinePixels.copy();
    b.painter = std::make_unique<QPainter>(&b.picture);
    b.painter->translate(-QPointF(exposed.topLeft()));
    b.painter->setRenderHint(QPainter::Antialiasing);
    b.painter->setOpacity(l.opacity);
    // Clipped once for all the frames: the clip is the costliest part of a frame.
    if (clips) b.painter->setClipPath(b.outline);
    return b;
}

void NotchView::paintOutline(QPainter& painter, const Backdrop& b) {
    // Inside the body the outline is plain black: no path to fill.
    if (b.covered)
        painter.fillRect(QRectF(b.exposed), Qt::black);
    else
        painter.fillPath(b.outline, Qt::black);
}

void NotchView::paintWaveform(QPainter& painter, const Layout& l, double t) {
    painter.save();
    painter.translate(l.content.topLeft());
    switch (l.presentation) {
    case Presentation::activity:
        m_activityWings->paintWaveform(painter, t);
        break;
    case Presentation::lock:
        m_lockWings->paintWaveform(painter, t);
        break;
    case Presentation::expanded:
        m_expanded->paintWaveform(painter, l.content.size());
        break;
    case Presentation::idle:
    case Presentation::hud:
        break;
    }
    painter.restore();
}

bool NotchView::paintLive(QPainter& painter, const QRect& exposed) {
    const double t = now();
    if (m_wasMoving || !m_bubbles.empty() || outlineMoves(t) || contentMoves(t)) return false;
    const std::vector<QRectF> live = liveRects();
    if (live.size() != 1 || !live.front().toAlignedRect().contains(exposed)) return false;
    const Layout l = layout();
    // A frame's picture replaces what lies under it: under a painter that fades, paint it whole.
    if (l.opacity <= 0 || painter.opacity() != 1) return false;
    // What the whole paint draws there: the black body (the waveform sits inside it, away from
    // everything else the content draws) and the waveform clipped to it. The outline stays the same
    // from frame to frame: each frame starts from a picture of its pixels, and paints the waveform
    // with a painter that keeps its clip.
    Backdrop& b = backdrop(l, exposed, devicePixelRatioOf(painter));
    if (b.picture.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(l.opacity);
        paintOutline(painter, b);
        if (!b.covered) painter.setClipPath(b.outline, Qt::IntersectClip);
        paintWaveform(painter, l, t);
        painter.restore();
        return true;
    }
    std::memcpy(b.picture.bits(), b.outlinePixels.constBits(), size_t(b.outlinePixels.sizeInBytes()));
    paintWaveform(*b.painter, l, t);
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(exposed.topLeft()), b.picture);
    painter.setCompositionMode(mode);
    return true;
}

void NotchView::paint(QPainter& painter, const QRect& exposed) {
    if (m_surface) followSurface();
    // While frames run, the last frame's instant; at rest everything has settled and any instant
    // shows the same.
    if (m_clock.isRunning()) m_paintTime = std::max(m_frameTime, 0.0);
    if (!paintLive(painter, exposed)) {
        // The painter is clipped to the exposed part; a waveform's frame draws little outside it.
        paint(painter);
        const QPainterPath shape = visibleShape();
        if (shape != m_coveredPath) {
            m_coveredPath = shape;
            m_covered = QRegion(shape.toFillPolygon().toPolygon(), Qt::WindingFill);
        }
    }
    m_paintTime.reset();
}

QRegion NotchView::coveredRegion() const {
    return m_covered;
}

void NotchView::pointerEvent(const PanelPointerEvent& event) {
    using Type = PanelPointerEvent::Type;
    switch (event.type) {
    case Type::enter:
    case Type::move:
        pointerMove(event.position);
        break;
    case Type::leave:
        pointerLeave();
        break;
    case Type::press:
        if (event.button == Qt::LeftButton) pointerPress(event.position);
        break;
    case Type::release:
        if (event.button == Qt::LeftButton) pointerRelease(event.position);
        break;
    case Type::wheel:
        break;
    }
}

void NotchView::pointerMove(QPointF point) {
    if (m_target.presentation != Presentation::expanded) return;
    const QRectF content = contentRect(m_target.content);
    m_expanded->move(content.size(), point - content.topLeft());
}

void NotchView::pointerPress(QPointF point) {
    if (m_target.presentation != Presentation::expanded) return;
    const QRectF content = contentRect(m_target.content);
    m_expanded->press(content.size(), point - content.topLeft());
}

void NotchView::pointerRelease(QPointF point) {
    if (m_target.presentation != Presentation::expanded) return;
    const QRectF content = contentRect(m_target.content);
    m_expanded->release(content.size(), point - content.topLeft());
}

void NotchView::pointerLeave() {
    m_expanded->leave();
}

} // namespace velmora
