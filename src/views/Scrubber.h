#pragma once

#include "nowplaying/NowPlaying.h"
#include "platform/MainQueue.h"
#include "views/Spring.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

namespace velmora {

// The expanded player's progress bar with its two time labels. The shown position advances by a
// 0.5 s timeline that runs only while the scrubber is on screen; a drag (a plain click included)
// shows the position under the pointer and seeks once, when it ends.
class Scrubber {
public:
    static constexpr double rowHeight = 14;
    static constexpr double spacing = 10;
    static constexpr double elapsedWidth = 38;
    static constexpr double remainingWidth = 42;
    static constexpr double tickInterval = 0.5;
    static constexpr double glowRadius = 4; // the fill's glow

    struct Layout {
        QRectF elapsedLabel;   // aligned trailing
        QRectF bar;            // the 14-point frame: hit area of the drag
        QRectF remainingLabel; // aligned leading
        QRectF track;          // the capsule, 5 or 6 high, centred in `bar`
        QRectF fill;           // the progress part of the track
        QString elapsedText;
        QString remainingText;
        double position = 0;
        bool active = false;
    };

    explicit Scrubber(MainQueue& queue);

    // A new record is shown at once, extrapolated to the current instant.
    void setInfo(const NowPlaying& info);
    const NowPlaying& info() const { return m_info; }
    void setOnSeek(std::function<void(double)> onSeek) { m_onSeek = std::move(onSeek); }
    // Called when the shown state changes by itself: a tick or the active height animating.
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }
    // Called on the half-second tick instead, where only the row itself changes; unset: onChange.
    void setOnTick(std::function<void()> onTick) { m_onTick = std::move(onTick); }

    // Starts the timeline at the current instant, or stops it and forgets hover and drag.
    void setShown(bool shown);
    bool isShown() const { return m_tick != nullptr; }

    // The scrubber laid out in `row` (the full width, rowHeight high) at the current instant.
    Layout layout(const QRectF& row) const;
    // The progress in `tint`, with its glow when `glow` is on.
    void paint(QPainter& painter, const QRectF& row, const QColor& tint, bool glow) const;
    // The active height still moving.
    bool isAnimating() const;

    // Pointer input in the same coordinates as `row`. Returns whether the scrubber took it.
    bool hover(const QRectF& row, QPointF point);
    bool press(const QRectF& row, QPointF point);
    void move(const QRectF& row, QPointF point);
    void release(const QRectF& row, QPointF point);
    void leave();

    std::optional<double> dragPosition() const { return m_dragPosition; }
    bool isHovered() const { return m_isHovered; }

private:
    static QRectF barFrame(const QRectF& row);
    void dragTo(const QRectF& row, QPointF point);
    void refreshActive();

    MainQueue& m_queue;
    NowPlaying m_info;
    std::function<void(double)> m_onSeek;
    std::function<void()> m_onChange;
    std::function<void()> m_onTick;
    JobHandle m_tick;
    double m_tickDate = 0; // epoch seconds of the last tick
    std::optional<double> m_dragPosition;
    bool m_isHovered = false;
    Spring m_trackHeight; // 5 at rest, 6 while hovered or dragged
};

} // namespace velmora
