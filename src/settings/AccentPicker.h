#pragma once

#include "prefs/Choices.h"
#include "views/Easing.h"
#include "views/Style.h"

#include <QAbstractButton>
#include <QWidget>

#include <vector>

namespace velmora {

class FrameClock;

// One colour swatch: a 14-point gradient circle with 3 points around it, ringed in white while
// it is the selection (the ring fades in and out over 0.15 s). It shrinks while pressed. Its
// tooltip and accessible name are the colour's title.
class AccentSwatch final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double circleDiameter = 14;
    static constexpr double padding = 3;
    // Room left around the padded circle for the focus ring and the press scale.
    static constexpr int margin = 3;

    // `clock` must outlive the swatch.
    AccentSwatch(FrameClock& clock, AccentChoice choice, QWidget* parent = nullptr);
    ~AccentSwatch() override;

    AccentChoice choice() const { return m_choice; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool isAnimating(double now) const;

    FrameClock& m_clock;
    int m_listener;
    AccentChoice m_choice;
    PressScaleStyle m_press;
    Tween m_ring;
    bool m_wasMoving = false;
};

// The row of swatches, one per accent in their order; exactly one is checked, the selection.
class AccentPicker final : public QWidget {
    Q_OBJECT
public:
    explicit AccentPicker(FrameClock& clock, QWidget* parent = nullptr);

    AccentChoice selection() const { return m_selection; }
    // Shows `choice` as the selection; emits nothing.
    void setSelection(AccentChoice choice);
    const std::vector<AccentSwatch*>& swatches() const { return m_swatches; }

signals:
    // The user picked a swatch.
    void picked(AccentChoice choice);

private:
    std::vector<AccentSwatch*> m_swatches;
    AccentChoice m_selection = AccentChoice::white;
};

} // namespace velmora
