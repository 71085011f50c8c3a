#include "views/NotchView.h"

#include "app/Prefs.h"
#include "nowplaying/NowPlayingService.h"
#include "status/StatusMonitor.h"
#include "views/ActivityWings.h"
#include "views/FrameClock.h"
#include "views/Glow.h"
#include "views/HUDWings.h"
#include "views/LockWings.h"
#include "views/Style.h"
#include "views/Transitions.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

NotchShape shapeFor(Presentation p) {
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

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// How far the shadow reaches beyond the outline, for repaints.
constexpr double shadowReach = NotchView::shadowRadius * 2 + NotchView::shadowOffsetY;

} // namespace

NotchView::Target NotchView::targetFor(const NotchModel& model) {
    Target t;
    t.presentation = model.presentation();
    t.content = model.sizeFor(t.presentation);
    t.shape = shapeFor(t.presentation);
    t.shadowOpacity = t.presentation == Presentation::expanded ? shadowOpacity : 0;
    // A screen without a camera housing shows nothing while idle: there is no notch to continue.
    t.opacity = model.hasNotch() || t.presentation != Presentation::idle ? 1 : 0;
    t.bubbleKind = model.bubbleKind();
    t.placement = model.bubblePlacement();
    t.wingWidth = model.wingWidth();
    t.notchHeight = model.notch().height();
    return t;
}

NotchView::NotchView(NotchModel& model, FrameClock& clock, QSizeF panelSize, QObject* parent)
    : QObject(parent), m_model(model), m_clock(clock), m_panelSize(panelSize),
      m_activityWings(std::make_unique<ActivityWings>(model, clock.queue())),
      m_hudWings(std::make_unique<HUDWings>(model, clock.queue())),
      m_lockWings(std::make_unique<LockWings>(model, clock.queue())),
      m_expanded(std::make_unique<ExpandedView>(model, clock.queue())) {
    m_expanded->setOnChange([this] { wake(); });
    retarget(targetFor(model), false);

    // Every value drawn comes from these; each change re-derives the target and repaints.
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

    m_listener = m_clock.addListener([this](double) {
        frameTick();
        return isAnimating() || isLive();
    });
    if (isLive()) wake();
}

NotchView::~NotchView() {
    m_clock.removeListener(m_listener);
}

double NotchView::now() const {
    return m_clock.now();
}

void NotchView::setDevicePixelRatio(double dpr) {
    if (!(dpr > 0) || dpr == m_dpr) return;
    m_dpr = dpr;
    requestUpdate(QRectF(QPointF(0, 0), m_panelSize));
}

SpringParams NotchView::bubbleSpring() const {
    return m_bubbles.empty() ? openSpring : m_bubbles.back().presence.params();
}

void NotchView::sync() {
    const QRectF before = dirtyRect();
    retarget(targetFor(m_model), true);
    m_expanded->refresh();
    requestUpdate(before.united(dirtyRect()));
    wake();
}

void NotchView::retarget(const Target& next, bool animate) {
    const double t = now();
    const Target prev = m_target;
    m_target = next;
    if (!animate) {
        m_width.jumpTo(next.content.width());
        m_height.jumpTo(next.content.height());
        m_topRadius.jumpTo(next.shape.topRadius);
        m_bottomRadius.jumpTo(next.shape.bottomRadius);
        m_shadow.jumpTo(next.shadowOpacity);
        m_opacity.jumpTo(next.opacity);
        m_contentIn.jumpTo(1);
        m_bubbles.clear();
        if (next.bubbleKind)
            m_bubbles.push_back({std::make_unique<ActivityBubble>(m_model, *next.bubbleKind, m_clock.queue()),
                                 Spring(openSpring, 1.0)});
        m_expanded->setShown(next.presentation == Presentation::expanded);
    }

    const bool presentationChanged = animate && prev.presentation != next.presentation;
    if (presentationChanged) {
        // Opening into the player springs open; everything else closes with the firmer spring.
        const SpringParams spring = next.presentation == Presentation::expanded ? openSpring : closeSpring;
        if (prev.presentation != Presentation::idle) {
            // The leaving content is drawn once, as it is now, and fades from that picture.
            Leaving leaving{prev.presentation, QRectF(QPointF(-prev.content.width() / 2, 0), prev.content),
                            snapshotOf(prev.presentation, prev.content),
                            Spring(spring, clamp01(m_contentIn.value(t)))};
            leaving.presence.setTarget(0, t, spring);
            m_leaving.push_back(std::move(leaving));
        }
        m_contentIn.jumpTo(0);
        m_contentIn.setTarget(1, t, spring);
        m_width.setTarget(next.content.width(), t, spring);
        m_height.setTarget(next.content.height(), t, spring);
        m_topRadius.setTarget(next.shape.topRadius, t, spring);
        m_bottomRadius.setTarget(next.shape.bottomRadius, t, spring);
        m_shadow.setTarget(next.shadowOpacity, t, spring);
        m_opacity.setTarget(next.opacity, t, spring);
        m_expanded->setShown(next.presentation == Presentation::expanded);
        if (next.presentation == Presentation::expanded) m_expanded->refresh();
    } else if (animate) {
        // Within one presentation only the size moves, with the content spring.
        if (prev.content != next.content) {
            m_width.setTarget(next.content.width(), t, contentSpring);
            m_height.setTarget(next.content.height(), t, contentSpring);
        }
        if (prev.opacity != next.opacity) m_opacity.setTarget(next.opacity, t, closeSpring);
    }

    if (animate && prev.bubbleKind != next.bubbleKind) {
        for (Bubble& b : m_bubbles)
            b.presence.setTarget(0, t, openSpring);
        if (next.bubbleKind) {
            Bubble b{std::make_unique<ActivityBubble>(m_model, *next.bubbleKind, m_clock.queue()),
                     Spring(openSpring, 0.0)};
            b.presence.setTarget(1, t, openSpring);
            m_bubbles.push_back(std::move(b));
        }
    }

    // Where the bubble hangs, relative to the outline's top-right corner.
    const double side = next.notchHeight - 2;
    const bool beside = next.placement == NotchModel::BubblePlacement::beside;
    const double dx =
        beside ? side + bubbleDistance : -((next.wingWidth - side) * 0.5 + next.shape.topRadius);
    const double dy = beside ? 0 : next.notchHeight + bubbleDistance;
    const double pad = beside ? (next.notchHeight - side) * 0.5 : 0;
    const bool bubbleShown = animate && std::any_of(m_bubbles.begin(), m_bubbles.end(), [&](const Bubble& b) {
                                 return b.presence.value(t) > 0 || b.presence.target() > 0;
                             });
    if (bubbleShown && !(prev.bubbleKind != next.bubbleKind && !prev.bubbleKind)) {
        m_bubbleDx.setTarget(dx, t, contentSpring);
        m_bubbleDy.setTarget(dy, t, contentSpring);
        m_bubblePad.setTarget(pad, t, contentSpring);
    } else {
        // A bubble that appears starts where it belongs.
        m_bubbleDx.jumpTo(dx);
        m_bubbleDy.jumpTo(dy);
        m_bubblePad.jumpTo(pad);
    }
}

QRectF NotchView::frameRect(double t) const {
    const double w = std::max(0.0, m_width.value(t) + 2 * m_topRadius.value(t));
    const double h = std::max(0.0, m_height.value(t));
    // Whole device pixels on the left keep the outline's straight edges sharp.
    const double x = std::floor((m_panelSize.width() - w) / 2 * m_dpr + 1e-6) / m_dpr;
    return {x, 0, w, h};
}

QRectF NotchView::contentRect(const QRectF& frame, QSizeF content) const {
    const double x = std::round((frame.center().x() - content.width() / 2) * m_dpr) / m_dpr;
    return {x, frame.top(), content.width(), content.height()};
}

QRectF NotchView::bubbleRect(const QRectF& frame, double, double t) const {
    const double side = m_target.notchHeight - 2;
    const double right = frame.right() + m_bubbleDx.value(t);
    const double top = frame.top() + m_bubbleDy.value(t) + m_bubblePad.value(t);
    return {right - side, top, side, side};
}

NotchView::Layout NotchView::layout() const {
    const double t = now();
    Layout l;
    l.frame = frameRect(t);
    l.shape = {std::max(0.0, m_topRadius.value(t)), std::max(0.0, m_bottomRadius.value(t))};
    l.shadowOpacity = clamp01(m_shadow.value(t));
    l.opacity = clamp01(m_opacity.value(t));
    l.content = {m_target.presentation, contentRect(l.frame, m_target.content),
                 clamp01(m_contentIn.value(t))};
    for (const Leaving& leaving : m_leaving) {
        const double presence = clamp01(leaving.presence.value(t));
        if (presence > 0)
            l.leaving.push_back({leaving.presentation, contentRect(l.frame, leaving.rect.size()), presence});
    }
    const bool below = m_target.placement == NotchModel::BubblePlacement::below;
    for (const Bubble& b : m_bubbles) {
        const double presence = clamp01(b.presence.value(t));
        if (presence > 0)
            l.bubbles.push_back({b.view->kind(), bubbleRect(l.frame, l.shape.topRadius, t), presence, below});
    }
    return l;
}

bool NotchView::isAnimating() const {
    const double t = now();
    for (const Spring* s : {&m_width, &m_height, &m_topRadius, &m_bottomRadius, &m_shadow, &m_opacity,
                            &m_contentIn, &m_bubbleDx, &m_bubbleDy, &m_bubblePad})
        if (!s->isSettled(t)) return true;
    if (!m_leaving.empty()) return true;
    for (const Bubble& b : m_bubbles)
        if (!b.presence.isSettled(t)) return true;
    switch (m_target.presentation) {
    case Presentation::expanded:
        return m_expanded->isAnimating();
    case Presentation::activity:
        return m_activityWings->isAnimating(t);
    case Presentation::hud:
        return m_hudWings->isAnimating(t);
    case Presentation::lock:
        return m_lockWings->isAnimating(t);
    case Presentation::idle:
        return false;
    }
    return false;
}

bool NotchView::isLive() const {
    if (m_opacity.target() <= 0) return false;
    const std::optional<NowPlaying>& info = m_model.media().info();
    const bool playing = info && info->isPlaying;
    if (!playing) return false;
    // The waveforms that bounce while a track plays.
    switch (m_target.presentation) {
    case Presentation::expanded:
        return true;
    case Presentation::activity:
        if (m_model.activities().isEmpty() || m_model.activities()[0] == ActivityKind::music) return true;
        break;
    case Presentation::lock:
        return true;
    default:
        break;
    }
    return m_target.bubbleKind == ActivityKind::music;
}

void NotchView::frameTick() {
    const double t = now();
    // Finished transitions let go of their pictures and views.
    std::erase_if(m_leaving, [t](const Leaving& l) { return l.presence.isSettled(t); });
    std::erase_if(m_bubbles,
                  [t](const Bubble& b) { return b.presence.isSettled(t) && b.presence.target() <= 0; });
    requestUpdate(dirtyRect());
}

QRectF NotchView::dirtyRect() const {
    const Layout l = layout();
    QRectF r = l.frame.adjusted(-shadowReach, 0, shadowReach, shadowReach);
    for (const BubbleLayer& b : l.bubbles)
        r = r.united(b.rect.adjusted(-8, -8, 8, 8));
    return r;
}

void NotchView::requestUpdate(const QRectF& rect) {
    // The previous frame's area too, so nothing is left behind where the outline was.
    const QRectF area = rect.united(m_lastDirty);
    m_lastDirty = rect;
    emit updateRequested(area.intersected(QRectF(QPointF(0, 0), m_panelSize)));
}

void NotchView::wake() {
    if (isAnimating() || isLive()) m_clock.wake();
    requestUpdate(dirtyRect());
}

QImage NotchView::snapshotOf(Presentation p, QSizeF size) const {
    QImage image((size * m_dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.setDevicePixelRatio(m_dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintContent(painter, p, QRectF(QPointF(0, 0), size));
    return image;
}

void NotchView::paintContent(QPainter& painter, Presentation p, const QRectF& rect) const {
    const double t = now();
    switch (p) {
    case Presentation::idle:
        return;
    case Presentation::activity:
        m_activityWings->paint(painter, rect, t);
        return;
    case Presentation::hud:
        m_hudWings->paint(painter, rect, t);
        return;
    case Presentation::lock:
        m_lockWings->paint(painter, rect, t);
        return;
    case Presentation::expanded:
        painter.save();
        painter.translate(rect.topLeft());
        m_expanded->paint(painter, rect.size());
        painter.restore();
        return;
    }
}

void NotchView::paint(QPainter& painter) const {
    const Layout l = layout();
    if (l.opacity <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * l.opacity);
    const QPainterPath outline = l.shape.path(l.frame);

    if (l.shadowOpacity > 0) {
        // The shadow of the body, from a sprite made once for the resting expanded size and
        // stretched while the outline morphs: no blur is computed during the animation.
        const QSizeF rest(m_target.content.width(), m_target.content.height());
        const QRectF body = l.frame.adjusted(l.shape.topRadius, 0, -l.shape.topRadius, 0);
        const GlowSprite& sprite = GlowCache::shared().roundedRect(
            rest.isEmpty() ? body.size() : rest, m_target.shape.bottomRadius, Qt::black, shadowRadius, m_dpr);
        const QSizeF scale(body.width() / std::max(1.0, rest.width()),
                           body.height() / std::max(1.0, rest.height()));
        const QSizeF spriteSize = sprite.image.deviceIndependentSize();
        const QRectF target(body.left() + sprite.offset.x() * scale.width(),
                            body.top() + shadowOffsetY + sprite.offset.y() * scale.height(),
                            spriteSize.width() * scale.width(), spriteSize.height() * scale.height());
        painter.save();
        painter.setOpacity(painter.opacity() * l.shadowOpacity);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, sprite.image);
        painter.restore();
    }

    painter.fillPath(outline, Qt::black);

    painter.save();
    painter.setClipPath(outline, Qt::IntersectClip);
    for (std::size_t i = 0; i < l.leaving.size(); ++i) {
        const ContentLayer& layer = l.leaving[i];
        transitions::paintLeaving(painter, m_leaving[i].snapshot, layer.rect, layer.presence);
    }
    if (l.content.presentation != Presentation::idle && l.content.presence > 0) {
        painter.save();
        transitions::beginEntering(painter, l.content.rect, l.content.presence);
        paintContent(painter, l.content.presentation, l.content.rect);
        painter.restore();
    }
    painter.restore();

    for (std::size_t i = 0; i < l.bubbles.size(); ++i) {
        const BubbleLayer& b = l.bubbles[i];
        painter.save();
        const double scale = bubbleInitialScale + (1 - bubbleInitialScale) * b.presence;
        const QPointF anchor = b.scalesFromTop ? QPointF(b.rect.center().x(), b.rect.top())
                                               : QPointF(b.rect.left(), b.rect.center().y());
        painter.translate(anchor);
        painter.scale(scale, scale);
        painter.translate(-anchor);
        painter.setOpacity(painter.opacity() * b.presence);
        m_bubbles[i].view->paint(painter, b.rect);
        painter.restore();
    }
    painter.restore();
}

QPainterPath NotchView::visibleShape() const {
    const Layout l = layout();
    QPainterPath shape;
    if (l.opacity <= 0) return shape;
    shape = l.shape.path(l.frame);
    for (const BubbleLayer& b : l.bubbles)
        shape.addEllipse(b.rect);
    return shape;
}

void NotchView::pointerMove(QPointF point) {
    if (m_target.presentation != Presentation::expanded) return;
    const Layout l = layout();
    m_expanded->move(l.content.rect.size(), point - l.content.rect.topLeft());
}

void NotchView::pointerPress(QPointF point) {
    if (m_target.presentation != Presentation::expanded) return;
    const Layout l = layout();
    m_expanded->press(l.content.rect.size(), point - l.content.rect.topLeft());
}

void NotchView::pointerRelease(QPointF point) {
    if (m_target.presentation != Presentation::expanded) return;
    const Layout l = layout();
    m_expanded->release(l.content.rect.size(), point - l.content.rect.topLeft());
}

void NotchView::pointerLeave() {
    m_expanded->leave();
}

} // namespace velmora
