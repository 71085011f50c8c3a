/*
 * Lays out and draws the expanded panel, and passes pointer input on to the player. refresh()
 * pulls the track and swipe offset from the model and creates or destroys the player to match.
 * Painting, repaint areas and pointer positions all go through layout(), so a click lands on what
 * is drawn even while the content is shifted by a swipe.
 */
#include "views/ExpandedView.h"

#include "notch/NotchModel.h"
#include "nowplaying/NowPlayingService.h"
#include "prefs/Choices.h"
#include "prefs/Prefs.h"
#include "views/Idle.h"

#include <QPainter>

namespace velmora {

// A track may already be loaded, so the player is set up here; callbacks set later are forwarded
// to it.
ExpandedView::ExpandedView(NotchModel& model, MainQueue& queue) : m_model(model), m_queue(queue) {
    refresh();
}

ExpandedView::~ExpandedView() = default;

void ExpandedView::setOnChange(std::function<void()> onChange) {
    m_onChange = std::move(onChange);
    if (m_player) m_player->setOnChange(m_onChange);
}

void ExpandedView::setOnTick(std::function<void()> onTick) {
    m_onTick = std::move(onTick);
    if (m_player) m_player->setOnTick(m_onTick);
}

QRectF ExpandedView::scrubberDirtyRect(QSizeF size) const {
    const Layout l = layout(size);
    if (!m_player || !l.playerOrigin) return {};
    const std::optional<QRectF> row = m_player->layout(*l.playerOrigin, size.width()).scrubberRow;
    // The fill's glow reaches three deviations of its blur (half its radius) beyond it.
    const double reach = Scrubber::glowRadius * 1.5 + 1;
    return row ? row->adjusted(-reach, -reach, reach, reach) : QRectF();
}

void ExpandedView::refresh() {
    const std::optional<NowPlaying>& info = m_model.media().info();
    if (!info) {
        // Pointers obtained from player() are invalid from here on. m_appID and m_appIcon stay, so
        // a new track from the same application reuses the icon.
        m_player.reset();
    } else {
        if (!m_player) {
            // A new player knows neither the callbacks nor whether the view is on screen, so it is
            // given both here.
            m_player = std::make_unique<Player>(m_model, m_queue);
            m_player->setOnChange(m_onChange);
            m_player->setOnTick(m_onTick);
        }
        m_player->setInfo(*info);
        m_player->setShown(m_shown);
        if (m_appID != info->appBundleID) {
            m_appID = info->appBundleID;
            m_appIcon = m_model.media().appIcon(*m_appID);
        }
    }
    // The offset follows the fingers at once; the return when a gesture ends springs back.
    const double offset = m_model.swipeOffset();
    // A jump happens only if the offset differs from the target. With the offset back at 0 and the
    // spring still returning to 0, a refresh for another reason therefore doesn't cut the movement
    // short.
    if (m_model.swipeOffsetSpringsBack())
        m_swipe.setTarget(offset, m_queue.now());
    else if (offset != m_swipe.target())
        m_swipe.jumpTo(offset);
    // Runs without a track too, with playing as false, so the waveform doesn't stay in its playing
    // state. Changes of accent colour or glow reach it only through refresh().
    m_waveform.update(info && info->isPlaying, m_model.media().accentColor(), m_model.prefs().glow(),
                      m_queue.now());
}

void ExpandedView::setShown(bool shown) {
    if (shown == m_shown) return;
    m_shown = shown;
    if (m_player) m_player->setShown(shown);
}

ExpandedView::Layout ExpandedView::layout(QSizeF size) const {
    Layout l;
    const double h = m_model.notch().height();
    l.header = {0, 0, size.width(), h};
    const std::optional<NowPlaying>& info = m_model.media().info();
    if (info) {
        if (!m_appIcon.isNull()) l.appIcon = QRectF(headerPadding, (h - iconSize) / 2, iconSize, iconSize);
        // With a width of 400 and a notch height of 32, the waveform starts at (362, 10) and the
        // icon at (22, 7).
        l.waveform = QRectF(size.width() - headerPadding - waveformSize.width(),
                            (h - waveformSize.height()) / 2, waveformSize.width(), waveformSize.height());
    }
    // Decided by m_player, not by the track: the service may have changed since the last
    // refresh(). Paint and pointer methods rely on a set playerOrigin meaning that m_player
    // exists.
    if (m_player)
        l.playerOrigin = QPointF(m_swipe.value(m_queue.now()), h);
    else
        l.idleOrigin = QPointF(0, h);
    return l;
}

bool ExpandedView::isAnimating() const {
    return (m_player && m_player->isAnimating()) || !m_swipe.isSettled(m_queue.now());
}

QRectF ExpandedView::waveformDirtyRect(QSizeF size) const {
    const Layout l = layout(size);
    return l.waveform ? Waveform::dirtyRect(*l.waveform) : QRectF();
}

void ExpandedView::paintWaveform(QPainter& painter, QSizeF size) const {
    const Layout l = layout(size);
    if (l.waveform) m_waveform.paint(painter, *l.waveform, m_queue.now());
}

void ExpandedView::paint(QPainter& painter, QSizeF size) {
    const Layout l = layout(size);
    if (l.appIcon) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(*l.appIcon, m_appIcon);
        painter.restore();
    }
    if (l.waveform) m_waveform.paint(painter, *l.waveform, m_queue.now());
    if (l.playerOrigin) m_player->paint(painter, *l.playerOrigin, size.width());
    if (l.idleOrigin) Idle::paint(painter, *l.idleOrigin, size.width(), color(m_model.prefs().accent()));
}

void ExpandedView::hover(QSizeF size, QPointF point) {
    if (const Layout l = layout(size); l.playerOrigin) m_player->hover(*l.playerOrigin, size.width(), point);
}

bool ExpandedView::press(QSizeF size, QPointF point) {
    const Layout l = layout(size);
    // False while the idle message is shown, as nothing there takes a press.
    return l.playerOrigin && m_player->press(*l.playerOrigin, size.width(), point);
}

void ExpandedView::move(QSizeF size, QPointF point) {
    if (const Layout l = layout(size); l.playerOrigin) m_player->move(*l.playerOrigin, size.width(), point);
}

void ExpandedView::release(QSizeF size, QPointF point) {
    if (const Layout l = layout(size); l.playerOrigin)
        m_player->release(*l.playerOrigin, size.width(), point);
}

void ExpandedView::leave() {
    if (m_player) m_player->leave();
}

} // namespace velmora
