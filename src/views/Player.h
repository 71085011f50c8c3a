#pragma once

#include "nowplaying/NowPlaying.h"
#include "views/ControlButton.h"
#include "views/Easing.h"
#include "views/Indicators.h"
#include "views/Scrubber.h"

#include <QImage>
#include <QRectF>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace velmora {

class NotchModel;

// The expanded player under the header: artwork, title and artist, the three buttons and, for a
// track with a known duration, the scrubber.
class Player {
public:
    static constexpr double padding = 22;
    static constexpr double topPadding = 6;
    static constexpr double bottomPadding = 14;
    static constexpr double spacing = 12;
    static constexpr double rowSpacing = 14;
    static constexpr double artworkSize = 60;
    static constexpr double artworkRadius = 14;
    static constexpr double buttonSpacing = 4;
    static constexpr double textSpacing = 2;
    static constexpr double titleFadeSeconds = 0.25;

    struct Layout {
        QRectF bounds; // padded content, as tall as it needs
        QRectF artwork;
        QRectF title;
        QRectF subtitle;
        std::array<QPointF, 3> buttonCenters; // previous, play/pause, next
        std::optional<QRectF> scrubberRow;
    };

    Player(NotchModel& model, MainQueue& queue);
    ~Player();

    // Takes a copy of the track; a new title cross-fades the texts.
    void setInfo(const NowPlaying& info);
    const NowPlaying& info() const { return m_info; }
    // The scrubber's timeline runs only while the player is on screen.
    void setShown(bool shown);
    void setOnChange(std::function<void()> onChange);
    void setOnTick(std::function<void()> onTick) { m_scrubber.setOnTick(std::move(onTick)); }

    // Laid out with its top-left corner at `origin`, `width` wide.
    Layout layout(QPointF origin, double width) const;
    void paint(QPainter& painter, QPointF origin, double width);
    bool isAnimating() const;

    // Pointer input in the coordinates of `origin`. Presses return whether a control took them.
    void hover(QPointF origin, double width, QPointF point);
    bool press(QPointF origin, double width, QPointF point);
    void move(QPointF origin, double width, QPointF point);
    void release(QPointF origin, double width, QPointF point);
    void leave();

    ControlButton& button(int i) { return *m_buttons[i]; }
    Scrubber& scrubber() { return m_scrubber; }
    const Scrubber& scrubber() const { return m_scrubber; }

    static QString subtitleOf(const NowPlaying& info) {
        return info.artist.isEmpty() ? info.album : info.artist;
    }

private:
    NotchModel& m_model;
    MainQueue& m_queue;
    NowPlaying m_info;
    std::array<std::unique_ptr<ControlButton>, 3> m_buttons;
    Scrubber m_scrubber;
    ArtworkView m_artwork;
    // The texts of the previous title while they fade out.
    QString m_oldTitle, m_oldSubtitle;
    Tween m_titleFade{1};
    std::function<void()> m_onChange;
    int m_pressed = -1; // the control a press went to: 0–2 a button, 3 the scrubber
};

} // namespace velmora
