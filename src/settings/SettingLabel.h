#pragma once

#include <QColor>
#include <QLabel>

#include <optional>

class QPainter;

namespace velmora {

class Prefs;

// The coloured square icon of a row: the symbol at 12 points, semibold, in `tint` (the accent when
// there is none), centred on a 24-point rounded square of the same colour at 16 % opacity.
struct SettingIcon {
    static constexpr double side = 24;

    QString symbol;
    std::optional<QColor> tint;

    void paint(QPainter& painter, const QPointF& topLeft, const QColor& accent) const;
};

// The label of a row: its icon, 10 points, then the title. Only the title reaches accessibility
// (the label's text); the icon is painted, not a separate element.
class SettingLabel final : public QLabel {
    Q_OBJECT
public:
    SettingLabel(const Prefs& prefs, const QString& title, const QString& symbol,
                 std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Prefs& m_prefs;
    SettingIcon m_icon;
};

} // namespace velmora
