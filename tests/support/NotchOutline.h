#pragma once

#include "notch/NotchModel.h"
#include "platform/PanelWindow.h"

#include <QObject>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <algorithm>

namespace velmora::test {

// The plainest panel content for tests of the controller and the panels: a black shape of the
// model's current size at the top centre, square at the top and rounded at the bottom.
class NotchOutline final : public QObject, public PanelContent {
public:
    explicit NotchOutline(NotchModel& model, QObject* parent = nullptr);

    // The shape's rectangle in panel coordinates.
    QRectF shapeRect() const;

    void setSurface(PanelSurface* surface) override;
    void paint(QPainter& painter, const QRect& exposed) override;
    QRegion coveredRegion() const override;
    void pointerEvent(const PanelPointerEvent&) override {}

private:
    void modelChanged();

    NotchModel& m_model;
    PanelSurface* m_surface = nullptr;
    QRectF m_painted; // what the last paint covered
};

inline NotchOutline::NotchOutline(NotchModel& model, QObject* parent) : QObject(parent), m_model(model) {
    connect(&m_model, &NotchModel::derivedChanged, this, &NotchOutline::modelChanged);
}

inline QRectF NotchOutline::shapeRect() const {
    const QSizeF size = m_model.sizeFor(m_model.presentation());
    const double panelWidth = m_surface ? m_surface->size().width() : 0;
    return {(panelWidth - size.width()) / 2, 0, size.width(), size.height()};
}

inline void NotchOutline::setSurface(PanelSurface* surface) {
    m_surface = surface;
    m_painted = QRectF();
}

inline void NotchOutline::modelChanged() {
    if (!m_surface) return;
    const QRectF now = shapeRect();
    if (now == m_painted) return;
    // What was painted last and what is to be painted now; the next paint records the latter.
    m_surface->update((m_painted | now).toAlignedRect());
}

inline void NotchOutline::paint(QPainter& painter, const QRect&) {
    const QRectF r = shapeRect();
    m_painted = r;
    if (r.isEmpty()) return;
    const double radius = std::min(r.height() / 3, 12.0);
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.topRight());
    path.lineTo(r.right(), r.bottom() - radius);
    path.quadTo(r.bottomRight(), {r.right() - radius, r.bottom()});
    path.lineTo(r.left() + radius, r.bottom());
    path.quadTo(r.bottomLeft(), {r.left(), r.bottom() - radius});
    path.closeSubpath();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, Qt::black);
}

inline QRegion NotchOutline::coveredRegion() const {
    return QRegion(shapeRect().toAlignedRect());
}

} // namespace velmora::test
