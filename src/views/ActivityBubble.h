#pragma once

#include "notch/NotchTypes.h"
#include "platform/MainQueue.h"

#include <QRectF>

#include <memory>

class QPainter;

namespace velmora {

class NotchModel;
class StatusDot;
class Waveform;

// The separate round bubble that shows the second activity: a black disc with the activity's
// dot, or a small waveform for music. Its kind is fixed: another activity gets another bubble.
class ActivityBubble {
public:
    static constexpr double dotSize = 8;
    static constexpr QSizeF waveformSize{13, 11};

    ActivityBubble(NotchModel& model, ActivityKind kind, MainQueue& queue);
    ~ActivityBubble();

    ActivityKind kind() const { return m_kind; }
    // The bubble in `rect` (a square) at the current instant.
    void paint(QPainter& painter, const QRectF& rect) const;
    bool isAnimating() const;

private:
    NotchModel& m_model;
    ActivityKind m_kind;
    MainQueue& m_queue;
    std::unique_ptr<Waveform> m_waveform; // music only
};

} // namespace velmora
