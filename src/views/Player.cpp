/*
 * Lays out and paints the expanded player and routes pointer input to its three buttons and
 * scrubber. Painting and pointer handling each compute layout() anew from the origin and width
 * they are given, so callers must pass the same values to both for hits to land on what is drawn.
 * Title, artist and duration come from the copy kept by setInfo, while artwork and accent colour
 * are read from the media service at each paint. A press stores the control's index in m_pressed,
 * and move and release use it to find that control again.
 */
#include "views/Player.h"

#include "notch/NotchModel.h"
#include "nowplaying/NowPlayingService.h"
#include "prefs/Prefs.h"
#include "views/Text.h"
#include "views/ViewColors.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace velmora {
namespace {

QFont titleFont() {
    return text::systemFont(15, QFont::DemiBold);
}
QFont subtitleFont() {
    return text::systemFont(13, QFont::Normal);
}

struct ButtonSpec {
    const char* symbol;
    double size;
    double diameter;
};
constexpr ButtonSpec previousSpec{"backward.fill", 15, 34};
// The symbol here is only the starting one; setInfo replaces it to match the playing state.
constexpr ButtonSpec playSpec{"play.fill", 22, 42};
constexpr ButtonSpec nextSpec{"forward.fill", 15, 34};

QString playSymbol(bool isPlaying) {
    return isPlaying ? "pause.fill" : "play.fill";
}

// One line of text in `rect`, cut with an ellipsis when it does not fit.
void drawLine(QPainter& painter, const QRectF& rect, const QFont& font, const QColor& color,
              const QString& s) {
    if (s.isEmpty()) return;
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(color);
    // drawText places the baseline at the given point, so the ascent is added to make the line's
    // top meet the rectangle's top.
    painter.drawText(QPointF(rect.left(), rect.top() + metrics.ascent()),
                     text::elideRight(metrics, s, rect.width()));
}

} // namespace

// The button and seek callbacks hold the model's media service by reference, so it must outlive
// this player.
Player::Player(NotchModel& model, MainQueue& queue) : m_model(model), m_queue(queue), m_scrubber(queue) {
    NowPlayingService& media = model.media();
    m_buttons[0] = std::make_unique<ControlButton>(queue, previousSpec.symbol, previousSpec.size,
                                                   previousSpec.diameter, [&media] {
                                                       media.runCommand({"send", "5"});
                                                   });
    m_buttons[1] = std::make_unique<ControlButton>(queue, playSpec.symbol, playSpec.size, playSpec.diameter,
                                                   [&media] { media.togglePlayPause(); });
    m_buttons[2] =
        std::make_unique<ControlButton>(queue, nextSpec.symbol, nextSpec.size, nextSpec.diameter, [&media] {
            media.runCommand({"send", "4"});
        });
    m_scrubber.setOnSeek([&media](double seconds) { media.seek(seconds); });
}

Player::~Player() = default;

void Player::setOnChange(std::function<void()> onChange) {
    m_onChange = onChange;
    for (auto& b : m_buttons)
        b->setOnChange(onChange);
    m_scrubber.setOnChange(onChange);
}

void Player::setInfo(const NowPlaying& info) {
    // The old texts must be saved before m_info is overwritten. The first track appears without a
    // fade, and a change of artist alone swaps the subtitle at once.
    if (info.title != m_info.title && !m_info.title.isEmpty()) {
        m_oldTitle = m_info.title;
        m_oldSubtitle = subtitleOf(m_info);
        // The fade rests at 1, so it has to go back to 0 before it can run up again.
        m_titleFade.jumpTo(0);
        m_titleFade.animateTo(1, m_queue.now(), titleFadeSeconds, easing::easeInOut);
    }
    m_info = info;
    m_buttons[1]->setSymbol(playSymbol(info.isPlaying));
    m_scrubber.setInfo(info);
}

void Player::setShown(bool shown) {
    // The duration is the one held at the time of the call, so a new track's setInfo has to come
    // first for its value to count.
    m_scrubber.setShown(shown && m_info.duration > 0);
    if (!shown) {
        for (auto& b : m_buttons)
            b->leave();
        // Forgetting the press keeps a later release from reaching a control that is no longer
        // shown.
        m_pressed = -1;
    }
}

Player::Layout Player::layout(QPointF origin, double width) const {
    Layout l;
    const double left = origin.x() + padding;
    const double right = origin.x() + width - padding;
    const double top = origin.y() + topPadding;

    const QFontMetricsF title(titleFont()), subtitle(subtitleFont());
    const double textHeight = title.height() + textSpacing + subtitle.height();
    const double rowHeight = std::max({artworkSize, textHeight, m_buttons[1]->diameter()});
    const double midY = top + rowHeight / 2;

    l.artwork = {left, midY - artworkSize / 2, artworkSize, artworkSize};
    // The buttons sit at the trailing end, in order; the texts take the room between.
    double x = right;
    // Walks leftwards from the trailing edge. With origin 0 and width 400, x starts at 378, the
    // centres fall at 361, 319 and 277, and x ends at 260, with no gap taken after the last
    // button. The texts then run from 96 to 246, 150 wide.
    for (int i = 2; i >= 0; --i) {
        const double d = m_buttons[i]->diameter();
        l.buttonCenters[i] = {x - d / 2, midY};
        x -= d + (i > 0 ? buttonSpacing : 0);
    }
    const double textLeft = l.artwork.right() + rowSpacing;
    // A narrow player would give a negative width here, so it stops at zero.
    const double textWidth = std::max(0.0, x - rowSpacing - textLeft);
    const double textTop = midY - textHeight / 2;
    l.title = {textLeft, textTop, textWidth, title.height()};
    l.subtitle = {textLeft, l.title.bottom() + textSpacing, textWidth, subtitle.height()};

    double bottom = top + rowHeight;
    // Without a known duration the row stays unset and the bounds end just below the artwork row.
    if (m_info.duration > 0) {
        l.scrubberRow = QRectF(left, bottom + spacing, right - left, Scrubber::rowHeight);
        bottom = l.scrubberRow->bottom();
    }
    l.bounds = QRectF(origin, QPointF(origin.x() + width, bottom + bottomPadding));
    return l;
}

bool Player::isAnimating() const {
    for (const auto& b : m_buttons)
        if (b->isAnimating()) return true;
    return m_scrubber.isAnimating() || !m_titleFade.isSettled(m_queue.now()) ||
           m_artwork.isAnimating(m_queue.now());
}

void Player::paint(QPainter& painter, QPointF origin, double width) {
    const Layout l = layout(origin, width);
    NowPlayingService& media = m_model.media();
    const bool glow = m_model.prefs().glow();
    m_artwork.setImage(media.artwork(), m_queue.now());
    m_artwork.paint(painter, l.artwork, artworkRadius,
                    glow ? std::optional(media.accentColor()) : std::nullopt, m_queue.now());

    const double fade = m_titleFade.value(m_queue.now());
    painter.save();
    // Relative to what is set already: the whole player may be fading in.
    const double base = painter.opacity();
    // Both texts are drawn during the fade: at a base opacity of 0.8 and a fade of 0.25, the old
    // one gets 0.6 and the new one 0.2.
    if (fade < 1) {
        painter.setOpacity(base * (1 - fade));
        drawLine(painter, l.title, titleFont(), Qt::white, m_oldTitle);
        drawLine(painter, l.subtitle, subtitleFont(), colors::secondaryText(), m_oldSubtitle);
    }
    painter.setOpacity(base * fade);
    drawLine(painter, l.title, titleFont(), Qt::white, m_info.title);
    drawLine(painter, l.subtitle, subtitleFont(), colors::secondaryText(), subtitleOf(m_info));
    painter.restore();

    for (int i = 0; i < 3; ++i)
        m_buttons[i]->paint(painter, l.buttonCenters[i]);
    if (l.scrubberRow) m_scrubber.paint(painter, *l.scrubberRow, media.accentColor(), glow);
}

void Player::hover(QPointF origin, double width, QPointF point) {
    const Layout l = layout(origin, width);
    for (int i = 0; i < 3; ++i)
        m_buttons[i]->hover(l.buttonCenters[i], point);
    // When the row is gone the scrubber is told the pointer left, so it keeps no hover from an
    // earlier layout.
    if (l.scrubberRow)
        m_scrubber.hover(*l.scrubberRow, point);
    else
        m_scrubber.leave();
}

bool Player::press(QPointF origin, double width, QPointF point) {
    const Layout l = layout(origin, width);
    // The first control to accept the press wins, buttons before scrubber; if none does, m_pressed
    // stays as it was.
    for (int i = 0; i < 3; ++i)
        if (m_buttons[i]->press(l.buttonCenters[i], point)) return m_pressed = i, true;
    if (l.scrubberRow && m_scrubber.press(*l.scrubberRow, point)) return m_pressed = 3, true;
    return false;
}

void Player::move(QPointF origin, double width, QPointF point) {
    const Layout l = layout(origin, width);
    // Only the scrubber follows a drag; a pressed button just gets the hover update below.
    if (m_pressed == 3 && l.scrubberRow) m_scrubber.move(*l.scrubberRow, point);
    hover(origin, width, point);
}

void Player::release(QPointF origin, double width, QPointF point) {
    const Layout l = layout(origin, width);
    // The press is cleared before the control hears of the release, so each press is released at
    // most once.
    const int pressed = std::exchange(m_pressed, -1);
    if (pressed >= 0 && pressed < 3) m_buttons[pressed]->release(l.buttonCenters[pressed], point);
    if (pressed == 3 && l.scrubberRow) m_scrubber.release(*l.scrubberRow, point);
}

// Unlike setShown(false), this keeps m_pressed, so a move or release that follows still goes to
// the pressed control.
void Player::leave() {
    for (auto& b : m_buttons)
        b->leave();
    m_scrubber.leave();
}

} // namespace velmora
