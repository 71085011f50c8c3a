/*
 * Builds a section as a vertical stack: an optional heading, a painted box that holds the rows,
 * and an optional footer. addRow moves each row into the box, whose layout has no spacing or
 * margins, so neighbouring rows touch and the box can draw a separator at a row's top edge. The
 * box keeps no list of rows; it walks its child objects at each paint, so a row that is hidden or
 * shown changes the lines at the next one.
 */
#include "settings/FormSection.h"

#include "settings/SettingLabel.h"
#include "settings/SettingsLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The rounded box behind a section's rows.
class GroupBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(look::groupBorder, 1));
        p.setBrush(look::groupFill);
        p.drawRoundedRect(box, look::groupRadius, look::groupRadius);

        // Hairlines between visible rows, starting where the row titles start.
        const double left = look::rowPadding + SettingIcon::side + 10;
        // Smoothing is turned off for the lines, as it could spread a one-pixel line at a whole
        // coordinate over two fainter pixel rows.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(look::separator, 1));
        const QWidget* previous = nullptr;
        for (const QObject* child : children()) {
            const auto* row = qobject_cast<const QWidget*>(child);
            // The box's layout is among its children too and fails this cast. With three rows and
            // the middle one hidden, a single line is drawn, at the top of the third; the first
            // visible row gets none.
            if (!row || row->isHidden()) continue;
            if (previous) p.drawLine(QPointF(left, row->y()), QPointF(width() - look::rowPadding, row->y()));
            previous = row;
        }
    }
};

} // namespace

SettingRow::SettingRow(SettingLabel* label, QWidget* control, QWidget* parent) : QWidget(parent) {
    setFixedHeight(look::rowHeight);
    auto* row = new QHBoxLayout(this);
    // Controls carry 3 points of room for their focus ring; the padding makes up for it.
    row->setContentsMargins(look::rowPadding, 0, look::rowPadding - 3, 0);
    row->setSpacing(8);
    row->addWidget(label, 0, Qt::AlignVCenter);
    // The stretch takes the spare width and pushes the control to the right edge; with a null
    // control the row holds just its label.
    row->addStretch(1);
    if (control) row->addWidget(control, 0, Qt::AlignVCenter);
    label->setBuddy(control);
}

FormSection::FormSection(const QString& title, QWidget* parent) : QWidget(parent) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    // An empty title creates no label at all, so neither a blank line nor the layout's spacing is
    // left above the box.
    if (!title.isEmpty()) {
        auto* heading = new QLabel(title, this);
        heading->setFont(look::sectionTitleFont());
        QPalette pal = heading->palette();
        pal.setColor(QPalette::WindowText, look::secondaryLabel);
        heading->setPalette(pal);
        heading->setContentsMargins(look::rowPadding - 2, 0, 0, 0);
        m_layout->addWidget(heading);
    }
    m_box = new GroupBox(this);
    m_rows = new QVBoxLayout(m_box);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_layout->addWidget(m_box);
}

void FormSection::addRow(QWidget* row) {
    // The box becomes the row's parent, so it owns the row and deletes it with itself.
    row->setParent(m_box);
    m_rows->addWidget(row);
}

void FormSection::setFooter(QWidget* footer) {
    footer->setParent(this);
    // Goes into the outer layout, below the box, so no separator is drawn for it. Another call
    // adds a further widget and keeps the earlier one.
    m_layout->addWidget(footer);
}

} // namespace velmora
