#pragma once

#include "notch/NotchTypes.h"
#include "views/Waveform.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace velmora {

class NowPlayingService;
class Prefs;

// The separate round bubble that shows the second activity: a black disc with the activity's
// glowing dot, or a small waveform for music. Its kind is fixed: another activity gets another
// bubble, so one can leave while the other enters.
class ActivityBubble {
public:
    static constexpr double dotSize = 8;
    static constexpr double dotGlowRadius = 5;
    static constexpr QSizeF waveformSize{13, 11};

    struct Layout {
        QRectF disc;
        QRectF dot; // screen and camera
        QColor dotColor;
        QRectF waveform; // music
        bool playing = false;
        QColor waveColor;
        bool glow = false;
    };

    ActivityBubble(const NowPlayingService& media, const Prefs& prefs, ActivityKind kind);

    ActivityKind kind() const { return m_kind; }
    // The bubble filling the square `rect`.
    Layout layout(const QRectF& rect) const;
    void paint(QPainter& painter, const QRectF& rect, double now);
    // The music bubble's waveform bouncing or fading.
    bool isAnimating(double now) const;
    // What a frame of its waveform repaints, for the bubble in `rect`; empty for a dot.
    QRectF waveformDirtyRect(const QRectF& rect) const;

private:
    const NowPlayingService& m_media;
    const Prefs& m_prefs;
    ActivityKind m_kind;
    Waveform m_waveform;
};

} // namespace velmora
