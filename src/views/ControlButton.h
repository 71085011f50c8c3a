#pragma once

#include "platform/MainQueue.h"
#include "views/Easing.h"
#include "views/Style.h"

#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace velmora {

// A round player button: a white symbol on a circle that lights up (white, 12 %) under the
// pointer and shrinks while pressed. A click is a press and a release inside the circle.
class ControlButton {
public:
    static constexpr double hoverOpacity = 0.12;
    static constexpr double hoverSeconds = 0.15;

    ControlButton(MainQueue& queue, QString symbol, double size, double diameter,
                  std::function<void()> action);

    // A different symbol replaces the shown one with the replace effect.
    void setSymbol(const QString& symbol);
    const QString& symbol() const { return m_symbol; }
    double size() const { return m_size; }
    double diameter() const { return m_diameter; }
    // Called when the drawing changes by itself (hover, press and replace animations).
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

    // The `diameter` square centred on `center`.
    QRectF frame(QPointF center) const;
    bool contains(QPointF center, QPointF point) const;

    // The hover circle's opacity, the label's scale, and the replace effect's progress (1 = done).
    double hoverOpacityNow() const;
    double scaleNow() const { return m_press.scale(m_queue.now()); }
    double replaceProgressNow() const;
    const QString& previousSymbol() const { return m_previousSymbol; }

    void paint(QPainter& painter, QPointF center) const;
    bool isAnimating() const;

    bool hover(QPointF center, QPointF point);
    bool press(QPointF center, QPointF point);
    // Runs the action when the press ends inside the circle.
    void release(QPointF center, QPointF point);
    void leave();
    bool isHovered() const { return m_isHovered; }
    bool isPressed() const { return m_press.isPressed(); }

private:
    void changed();

    MainQueue& m_queue;
    QString m_symbol;
    QString m_previousSymbol;
    double m_size;
    double m_diameter;
    std::function<void()> m_action;
    std::function<void()> m_onChange;
    bool m_isHovered = false;
    Tween m_hover{0};
    Tween m_replace{1}; // 0 → 1 while one symbol replaces another
    PressScaleStyle m_press;
};

} // namespace velmora
