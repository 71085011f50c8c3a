#pragma once

#include "platform/MainQueue.h"
#include "views/Player.h"
#include "views/Waveform.h"

#include <QImage>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace velmora {

class NotchModel;

// The content of the expanded panel: a header row level with the hardware notch (the playing
// application's icon left, the waveform right) over the player, or over the idle message when
// nothing plays. Coordinates are the content's own, origin at its top-left.
class ExpandedView {
public:
    static constexpr double headerPadding = 22;
    static constexpr double iconSize = 18;
    static constexpr QSizeF waveformSize{16, 12};

    struct Layout {
        QRectF header;                       // full width, notch height
        std::optional<QRectF> appIcon;       // only with a track whose application has an icon
        std::optional<QRectF> waveform;      // only with a track
        std::optional<QPointF> playerOrigin; // shifted by the swipe offset
        std::optional<QPointF> idleOrigin;
    };

    ExpandedView(NotchModel& model, MainQueue& queue);
    ~ExpandedView();

    // Takes the service's current track and the model's swipe offset; called whenever either changes.
    void refresh();
    // On screen: the scrubber's timeline and the waveform run only while it is.
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    // Called when the view's drawing changes by itself.
    void setOnChange(std::function<void()> onChange);
    // Called instead when only the scrubber's row changes: its half-second tick.
    void setOnTick(std::function<void()> onTick);

    Layout layout(QSizeF size) const;
    void paint(QPainter& painter, QSizeF size);
    // Something other than the header's waveform moves: buttons, scrubber height, artwork, texts.
    bool isAnimating() const;
    // The header's waveform bouncing or fading.
    bool waveformIsAnimating() const { return m_waveform.isAnimating(m_queue.now()); }
    // What a frame of the header's waveform repaints, in content coordinates; empty without a track.
    QRectF waveformDirtyRect(QSizeF size) const;
    // Only the header's waveform: a frame while nothing else moves.
    void paintWaveform(QPainter& painter, QSizeF size) const;
    // What a tick of the scrubber repaints (its row, its fill's glow), in content coordinates;
    // empty without one.
    QRectF scrubberDirtyRect(QSizeF size) const;

    // Pointer input in content coordinates.
    void hover(QSizeF size, QPointF point);
    bool press(QSizeF size, QPointF point);
    void move(QSizeF size, QPointF point);
    void release(QSizeF size, QPointF point);
    void leave();

    Player* player() { return m_player.get(); }
    const Player* player() const { return m_player.get(); }

private:
    NotchModel& m_model;
    MainQueue& m_queue;
    std::unique_ptr<Player> m_player; // present while a track is loaded
    Waveform m_waveform;
    std::function<void()> m_onChange;
    std::function<void()> m_onTick;
    bool m_shown = false;
    // Looked up once per application, not at every layout.
    std::optional<QString> m_appID;
    QImage m_appIcon;
    Spring m_swipe{contentSpring, 0, 0.05};
};

} // namespace velmora
