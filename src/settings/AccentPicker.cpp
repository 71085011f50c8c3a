/*
 * Draws a row of round colour buttons and reports the one the user picks. A press or a change of
 * selection starts an animation stamped with the shared clock's time and wakes that clock; its
 * listener then asks for repaints while something moves, and paintEvent reads the values for the
 * current time. Qt's auto-exclusive buttons keep one swatch checked, and the ring follows the
 * checked state through toggled. Only clicks reach picked, so setting the selection from code
 * stays silent.
 */
#include "settings/AccentPicker.h"

#include "settings/SettingsLook.h"
#include "views/FrameClock.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>

namespace velmora {

namespace {

// Swatches read as a group of radio buttons, the selection marked selected as well as checked.
class SwatchAccessible final : public QAccessibleWidget {
public:
    explicit SwatchAccessible(AccentSwatch* swatch) : QAccessibleWidget(swatch, QAccessible::RadioButton) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return title(swatch()->choice());
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.selectable = true;
        s.checked = s.selected = swatch()->isChecked();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // click() takes the same path as the mouse, so a press from assistive technology also
        // emits picked.
        if (name == pressAction()) swatch()->click();
    }

private:
    // The cast holds because the factory below creates this interface only for an AccentSwatch.
    AccentSwatch* swatch() const { return static_cast<AccentSwatch*>(widget()); }
};

QAccessibleInterface* swatchAccessibleFactory(const QString& className, QObject* object) {
    // Qt passes the meta-object's class name, namespace included, so this text has to follow a
    // rename or a move of the class.
    if (className == QLatin1String("velmora::AccentSwatch") && object && object->isWidgetType())
        return new SwatchAccessible(static_cast<AccentSwatch*>(object));
    return nullptr;
}

} // namespace

AccentSwatch::AccentSwatch(FrameClock& clock, AccentChoice choice, QWidget* parent)
    : QAbstractButton(parent), m_clock(clock), m_choice(choice) {
    m_listener = m_clock.addListener([this](double now) {
        const bool moving = isAnimating(now);
        // The frame on which the motion ends still needs a repaint, or the swatch would stay at
        // its last intermediate look. With moving, moving, settled, settled, the first three
        // frames update and the fourth does not.
        if (moving || m_wasMoving) update();
        m_wasMoving = moving;
        return moving;
    });
    connect(this, &QAbstractButton::pressed, this, [this] {
        m_press.setPressed(true, m_clock.now());
        m_clock.wake();
    });
    connect(this, &QAbstractButton::released, this, [this] {
        m_press.setPressed(false, m_clock.now());
        m_clock.wake();
    });
    connect(this, &QAbstractButton::toggled, this, [this](bool selected) {
        // While hidden, as during the picker's construction, the ring takes its end state at once
        // and does not fade in when the row first appears.
        if (!isVisible()) return m_ring.jumpTo(selected ? 1 : 0);
        m_ring.animateTo(selected ? 1 : 0, m_clock.now(), 0.15, easing::easeOut);
        m_clock.wake();
    });
    // The factory serves the whole process, so it is installed with the first swatch only.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(swatchAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setCheckable(true);
    // Exclusivity works among buttons with the same parent, so the swatches of one picker form a
    // group, and clicking the checked one does not uncheck it.
    setAutoExclusive(true);
    // A click does not take the focus, so it does not bring up the focus ring.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(title(choice));
    setAccessibleName(title(choice));
    setFixedSize(sizeHint());
}

AccentSwatch::~AccentSwatch() {
    // The listener captures `this`, so it must be gone before the swatch is; the clock has to
    // outlive the swatch.
    m_clock.removeListener(m_listener);
}

bool AccentSwatch::isAnimating(double now) const {
    return m_press.isAnimating(now) || !m_ring.isSettled(now);
}

QSize AccentSwatch::sizeHint() const {
    const int side = int(circleDiameter + 2 * padding) + 2 * margin;
    return {side, side};
}

// Only the padded circle reacts, not the corners or the margin around it. The centre is taken from
// a QRectF because QRect rounds: for a side of 30 it gives 14, not 15.
bool AccentSwatch::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    const double r = circleDiameter / 2 + padding;
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

void AccentSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const double outer = circleDiameter / 2 + padding;
    const double now = m_clock.now();
    // The press scale shrinks the whole label about its centre.
    const double scale = m_press.scale(now);
    p.translate(c);
    p.scale(scale, scale);
    p.translate(-c);

    // The standard gradient of a colour: a little lighter at the top, a little deeper below.
    const QColor base = color(m_choice);
    QLinearGradient gradient(c.x(), c.y() - circleDiameter / 2, c.x(), c.y() + circleDiameter / 2);
    // lighter(118) multiplies the HSV value by 1.18, and what exceeds the maximum is taken from
    // the saturation. White, at 0.94, would reach 1.11 and so ends as full white; blue is already
    // at 1.0 and turns paler.
    gradient.setColorAt(0, base.lighter(118));
    gradient.setColorAt(1, base.darker(108));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(c, circleDiameter / 2, circleDiameter / 2);

    if (const double shown = m_ring.value(now); shown > 0) {
        constexpr double ring = 1.5;
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, float(0.9 * shown)), ring));
        p.setBrush(Qt::NoBrush);
        // The pen straddles its path, so a radius smaller by half its width (0.75) puts the
        // stroke's outer edge exactly on `outer`.
        p.drawEllipse(c, outer - ring / 2, outer - ring / 2);
    }
    if (hasFocus())
        look::paintFocusRing(p, QRectF(c.x() - outer, c.y() - outer, 2 * outer, 2 * outer), outer,
                             palette().color(QPalette::Highlight));
}

AccentPicker::AccentPicker(FrameClock& clock, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    // Each swatch brings its own margin on both sides, which the spacing below has to subtract:
    // with a margin of 2, a spacing of 3 plus 2 + 2 makes 7.
    row->setContentsMargins(0, 0, 0, 0);
    // 7 points between the padded circles.
    row->setSpacing(7 - 2 * AccentSwatch::margin);
    for (auto choice : allAccentChoices) {
        auto* swatch = new AccentSwatch(clock, choice, this);
        m_swatches.push_back(swatch);
        row->addWidget(swatch);
        connect(swatch, &QAbstractButton::clicked, this, [this, choice] {
            m_selection = choice;
            emit picked(choice);
        });
    }
    // Needs the swatches to exist already, as it looks for the match among them.
    setSelection(m_selection);
}

void AccentPicker::setSelection(AccentChoice choice) {
    m_selection = choice;
    // Checking the match is enough, since auto-exclusion unchecks the previous swatch.
    for (auto* swatch : m_swatches)
        if (swatch->choice() == choice) swatch->setChecked(true);
}

} // namespace velmora
