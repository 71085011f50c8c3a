/*
 * Draws what flanks the closed notch in three variants: current activity, lock state and level
 * HUD. Each paint computes a fresh layout from the model and preferences, hands the new targets to
 * the animated members, then draws those at the same `now`. The layout itself changes no state, so
 * geometry can be asked for without starting a transition. The questions asked between paints
 * (still animating, which rectangle, only the waveform) rely on what the last paint stored, so a
 * change in the model reaches them only after another paint.
 */
#include "views/Wings.h"

#include "notch/NotchModel.h"
#include "nowplaying/NowPlayingService.h"
#include "prefs/Prefs.h"
#include "views/Style.h"
#include "views/Symbols.h"
#include "views/Text.h"

#include <QPainter>

#include <cmath>

namespace velmora {
namespace {

// With no track info there is nothing to dereference, and that counts as not playing.
bool isPlaying(const NowPlayingService& media) {
    return media.info() && media.info()->isPlaying;
}

} // namespace

// ActivityWings

ActivityWings::ActivityWings(const NotchModel& model, const NowPlayingService& media, const Prefs& prefs)
    : m_model(model), m_media(media), m_prefs(prefs) {}

// Only the first activity is shown, and an empty list falls back to music. Only the fields of the
// chosen kind are filled: `playing` stays false for screen and camera, so painting those also
// stops the waveform's bouncing.
ActivityWings::Layout ActivityWings::layout(double dpr) const {
    Layout l;
    const ActivityList activities = m_model.activities();
    l.kind = activities.isEmpty() ? ActivityKind::music : activities[0];
    const double wing = m_model.wingWidth();
    l.row = WingRow::make(m_model.notch(), wing, wing);
    l.glow = m_prefs.glow();
    switch (l.kind) {
    case ActivityKind::screen:
    case ActivityKind::camera: {
        const bool screen = l.kind == ActivityKind::screen;
        l.symbol =
            screen ? QStringLiteral("rectangle.inset.filled.on.rectangle") : QStringLiteral("video.fill");
        l.symbolRect = snapped(l.row.leading(symbols::size(l.symbol, 12, dpr)), dpr);
        l.dotColor = screen ? screenTint() : cameraTint();
        l.dotRect = l.row.trailing({StatusDot::diameter, StatusDot::diameter});
        break;
    }
    case ActivityKind::music: {
        // `leading` centres the square, so taking 12 off the height leaves 6 above and below: a
        // notch 32 high gets artwork of 20 by 20.
        const double side = m_model.notch().height() - 12;
        l.artworkRect = snapped(l.row.leading({side, side}), dpr);
        l.hasArtwork = !m_media.artwork().isNull();
        l.waveformFrame = l.row.trailing(waveformSize);
        l.playing = isPlaying(m_media);
        l.waveColor = m_media.accentColor();
        break;
    }
    }
    return l;
}

void ActivityWings::paintLeft(QPainter& painter, const Layout& l, double now) {
    if (l.kind == ActivityKind::music)
        m_artwork.paint(painter, l.artworkRect, 6, std::nullopt, now);
    else
        m_symbol.paint(painter, l.symbolRect.topLeft(), l.glow, now);
}

void ActivityWings::paintRight(QPainter& painter, const Layout& l, double now) {
    if (l.kind == ActivityKind::music)
        m_waveform.paint(painter, l.waveformFrame, now);
    else
        StatusDot::paint(painter, l.dotRect, l.dotColor, l.glow);
}

void ActivityWings::paint(QPainter& painter, double now) {
    const double dpr = devicePixelRatioOf(painter);
    const Layout l = layout(dpr);
    // This must run before `m_shown`, the symbol and the waveform are updated below, because the
    // captures paint from those same members and would otherwise picture the new content. The
    // first paint has no old layout and starts no transition. A new track within music keeps the
    // kind, so it is left to the artwork and waveform to animate.
    if (m_shown && m_shown->kind != l.kind) {
        // The old wings leave as pictures of themselves while the new ones enter.
        const Layout old = *m_shown;
        const QImage left =
            ReplaceTransition::capture(old.row.left, dpr, [&](QPainter& p) { paintLeft(p, old, now); });
        const QImage right =
            ReplaceTransition::capture(old.row.right, dpr, [&](QPainter& p) { paintRight(p, old, now); });
        m_leftChange.start(left, old.row.left, now, ReplaceTransition::blurDownUp());
        m_rightChange.start(right, old.row.right, now, ReplaceTransition::blurDownUp());
    }
    m_shown = l;
    m_waveform.update(l.playing, l.waveColor, l.glow, now);
    m_artwork.setImage(m_media.artwork(), now);
    // Music has no symbol in its layout, so the last one is kept instead of being replaced by an
    // empty name.
    if (l.kind != ActivityKind::music) m_symbol.set(l.symbol, Qt::white, now);

    m_leftChange.paintLeaving(painter, now);
    // The leaving picture is drawn first, under the entering content. `beginEntering` alters the
    // painter for what follows, and the `restore` after the wing undoes it; keep the two paired,
    // or the left wing's state would leak into the right one.
    m_leftChange.beginEntering(painter, l.row.left.center(), now);
    paintLeft(painter, l, now);
    painter.restore();
    m_rightChange.paintLeaving(painter, now);
    m_rightChange.beginEntering(painter, l.row.right.center(), now);
    paintRight(painter, l, now);
    painter.restore();
}

// Only the content on show can ask for frames: a waveform still fading behind a camera symbol does
// not keep the row repainting.
bool ActivityWings::isAnimating(double now) const {
    const bool music = m_shown && m_shown->kind == ActivityKind::music;
    return m_leftChange.isActive(now) || m_rightChange.isActive(now) ||
           (music && (m_waveform.isAnimating(now) || m_artwork.isAnimating(now))) ||
           (!music && m_symbol.isAnimating(now));
}

QRectF ActivityWings::waveformDirtyRect() const {
    if (!m_shown || m_shown->kind != ActivityKind::music) return {};
    return Waveform::dirtyRect(m_shown->waveformFrame);
}

void ActivityWings::paintWaveform(QPainter& painter, double now) const {
    if (m_shown && m_shown->kind == ActivityKind::music)
        m_waveform.paint(painter, m_shown->waveformFrame, now);
}

// This says that nothing besides the waveform moves, not that the waveform does: it is also true
// for paused, settled music. Ask `isAnimating` as well before scheduling a frame.
bool ActivityWings::onlyWaveformMoves(double now) const {
    return m_shown && m_shown->kind == ActivityKind::music && !m_leftChange.isActive(now) &&
           !m_rightChange.isActive(now) && !m_artwork.isAnimating(now);
}

// LockWings

LockWings::LockWings(const NotchModel& model, const NowPlayingService& media, const Prefs& prefs)
    : m_model(model), m_media(media), m_prefs(prefs) {}

// The waveform has a place here only while something plays; the activity row, in contrast, keeps
// it at rest when music pauses.
LockWings::Layout LockWings::layout(double dpr) const {
    Layout l;
    const double wing = m_model.wingWidth();
    l.row = WingRow::make(m_model.notch(), wing, wing);
    const bool unlocking = m_model.lock() == LockState::unlocking;
    l.symbol = unlocking ? QStringLiteral("lock.open.fill") : QStringLiteral("lock.fill");
    l.symbolColor = unlocking ? color(m_prefs.accent()) : QColor(Qt::white);
    l.symbolRect = snapped(l.row.leading(symbols::size(l.symbol, pointSize, dpr)), dpr);
    l.glow = m_prefs.glow();
    l.waveform = isPlaying(m_media);
    if (l.waveform) {
        l.waveformFrame = l.row.trailing(ActivityWings::waveformSize);
        l.waveColor = m_media.accentColor();
    }
    return l;
}

void LockWings::paint(QPainter& painter, double now) {
    const Layout l = layout(devicePixelRatioOf(painter));
    m_symbol.set(l.symbol, l.symbolColor, now);
    // The symbol's halo always follows the glow preference, in the symbol's colour.
    m_symbol.paint(painter, l.symbolRect.topLeft(), l.glow, now);
    // Kept with the frame below so that `waveformDirtyRect` and `paintWaveform` match what is on
    // screen, even if playback has changed since.
    m_showsWaveform = l.waveform;
    if (l.waveform) {
        m_waveform.update(true, l.waveColor, l.glow, now);
        m_waveform.paint(painter, l.waveformFrame, now);
    } else {
        // The hidden waveform must still hear that playback stopped. Otherwise the next
        // `update(true, …)` would see no change and the bars would carry on from the old start
        // time instead of starting a new bounce. Without playback the layout sets no colour, hence
        // white.
        m_waveform.update(false, l.waveColor.isValid() ? l.waveColor : QColor(Qt::white), l.glow, now);
    }
    m_waveformFrame = l.waveformFrame;
}

bool LockWings::isAnimating(double now) const {
    return m_symbol.isAnimating(now) || (m_showsWaveform && m_waveform.isAnimating(now));
}

QRectF LockWings::waveformDirtyRect() const {
    return m_showsWaveform ? Waveform::dirtyRect(m_waveformFrame) : QRectF();
}

void LockWings::paintWaveform(QPainter& painter, double now) const {
    if (m_showsWaveform) m_waveform.paint(painter, m_waveformFrame, now);
}

bool LockWings::onlyWaveformMoves(double now) const {
    return m_showsWaveform && !m_symbol.isAnimating(now);
}

// HUDWings

HUDWings::HUDWings(const NotchModel& model, const Prefs& prefs) : m_model(model), m_prefs(prefs) {}

// Brightness is decided first, so `muted` matters only for volume, where it wins over the level. A
// volume of 0.3 gives the speaker with waves, and `layout` passes the 0.3 on as the symbol's
// variable value.
QString HUDWings::symbolFor(const HUDState& s) {
    if (s.kind == HUDKind::brightness)
        return s.level < 0.5 ? QStringLiteral("sun.min.fill") : QStringLiteral("sun.max.fill");
    if (s.muted) return QStringLiteral("speaker.slash.fill");
    return s.level < 0.001 ? QStringLiteral("speaker.fill") : QStringLiteral("speaker.wave.3.fill");
}

// Clamping comes before the conversion because a double outside the range of `qint64` has no
// defined result. A level of 0.125 becomes 12.5 and shows as 13.
QString HUDWings::percentText(double displayed) {
    if (!std::isfinite(displayed)) return QStringLiteral("0");
    // std::round rounds halves away from zero.
    return QString::number(qint64(std::round(100 * std::clamp(displayed, -1e6, 1e6))));
}

HUDWings::Layout HUDWings::layout(double dpr) const {
    Layout l;
    // Once the HUD has gone the last one stands in, so the row still has content to lay out.
    l.shown = m_model.hud() ? *m_model.hud() : m_model.lastHUD();
    l.percentage = m_prefs.hudPercentage();
    const double wing = wingWidth(l.percentage);
    l.row = WingRow::make(m_model.notch(), wing, wing);
    l.symbol = symbolFor(l.shown);
    l.variableValue = l.shown.kind == HUDKind::volume ? l.shown.level : 1;
    l.symbolRect = snapped(l.row.leading(symbols::size(l.symbol, pointSize, dpr)), dpr);
    l.content = l.row.trailing({l.percentage ? 64.0 : 42.0, l.row.right.height()});
    // Muting empties the bar and the number, while `variableValue` keeps the real level.
    l.displayed = l.shown.muted ? 0 : l.shown.level;
    // With the percentage the bar gets 64 − (7 + 22) = 35, and the number takes the last 22 after
    // a gap of 7. Without it the bar fills all 42.
    const double barWidth = l.content.width() - (l.percentage ? spacing + textWidth : 0);
    l.bar = QRectF(l.content.left(), l.content.center().y() - barHeight / 2, barWidth, barHeight);
    if (l.percentage) {
        l.text = percentText(l.displayed);
        l.textRect = QRectF(l.content.right() - textWidth, l.content.top(), textWidth, l.content.height());
    }
    return l;
}

void HUDWings::paint(QPainter& painter, double now) {
    const Layout l = layout(devicePixelRatioOf(painter));
    m_symbol.set(l.symbol, Qt::white, now, l.variableValue);
    m_symbol.paint(painter, l.symbolRect.topLeft(), m_prefs.glow(), now);
    m_bar.setLevel(l.displayed, now);
    m_bar.paint(painter, l.bar, m_prefs, now);
    if (l.percentage) {
        m_number.setText(l.text, now);
        m_number.paint(painter, l.textRect, text::systemFont(11, QFont::DemiBold), Qt::white, now);
    }
}

bool HUDWings::isAnimating(double now) const {
    return m_symbol.isAnimating(now) || m_bar.isAnimating(now) || m_number.isAnimating(now);
}

} // namespace velmora
