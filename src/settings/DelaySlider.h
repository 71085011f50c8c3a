#pragma once

#include <QAbstractSlider>

namespace velmora {

// The hover-delay slider: continuous from 0 to 0.4 seconds, 150 points wide. It keeps tenths of a
// millisecond, finer than a pointer can move it, so it behaves as a slider without steps.
class DelaySlider final : public QAbstractSlider {
    Q_OBJECT
public:
    static constexpr double maximumSeconds = 0.4;
    static constexpr int unitsPerSecond = 10000;

    explicit DelaySlider(const QString& accessibleName, QWidget* parent = nullptr);

    double seconds() const { return double(value()) / unitsPerSecond; }
    void setSeconds(double seconds);

    QSize sizeHint() const override { return {150, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF groove() const;
    int valueAt(double x) const;
};

} // namespace velmora
