#pragma once

#include "prefs/Choices.h"

#include <QComboBox>

namespace velmora {

// The pop-up picker of the screens that get a notch: a compact rounded button with the current
// choice and an up-down chevron, opening the usual list.
class DisplayPicker final : public QComboBox {
    Q_OBJECT
public:
    explicit DisplayPicker(const QString& accessibleName, QWidget* parent = nullptr);

    DisplayChoice choice() const;
    void setChoice(DisplayChoice choice);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hovered = false;
};

} // namespace velmora
