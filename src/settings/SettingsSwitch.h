#pragma once

#include <QAbstractButton>

namespace velmora {

// An on/off switch: a pill in the window's tint (the palette's highlight) with a white knob.
// Space toggles it once it has the keyboard focus, which it takes by Tab and shows with a ring.
class SettingsSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSwitch(const QString& accessibleName, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {44, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

} // namespace velmora
