#pragma once

#include "views/Spring.h"

#include <QAbstractButton>

namespace velmora {

class FrameClock;

// An on/off switch: a pill in the window's tint (the palette's highlight) with a white knob.
// Space toggles it once it has the keyboard focus, which it takes by Tab and shows with a ring.
// The knob springs across when the switch changes on screen.
class SettingsSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    // `clock` must outlive the switch.
    SettingsSwitch(FrameClock& clock, const QString& accessibleName, QWidget* parent = nullptr);
    ~SettingsSwitch() override;

    QSize sizeHint() const override { return {44, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    FrameClock& m_clock;
    int m_listener;
    // 0 off, 1 on.
    Spring m_knob;
    bool m_wasMoving = false;
};

} // namespace velmora
