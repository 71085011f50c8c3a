/*
 * Paints the notch as one black shape that follows the model's size. A model change only requests
 * a repaint; paint() then computes the rectangle afresh and records it, and the next change is
 * compared with that record.
 */
#include "notch/NotchOutline.h"

#include "notch/NotchModel.h"

#include <QPainter>
#include <QPainterPath>

namespace velmora {

NotchOutline::NotchOutline(NotchModel& model, QObject* parent) : QObject(parent), m_model(model) {
    connect(&m_model, &NotchModel::derivedChanged, this, &NotchOutline::modelChanged);
}

QRectF NotchOutline::shapeRect() const {
    const QSizeF size = m_model.sizeFor(m_model.presentation());
    const double panelWidth = m_surface ? m_surface->size().width() : 0;
    return {(panelWidth - size.width()) / 2, 0, size.width(), size.height()};
}

// Nothing is painted on a new surface yet, so the old record must not make the next change look
// already done.
void NotchOutline::setSurface(PanelSurface* surface) {
    m_surface = surface;
    m_painted = QRectF();
}

void NotchOutline::modelChanged() {
    if (!m_surface) return;
    const QRectF now = shapeRect();
    if (now == m_painted) return;
    // What was painted last and what is to be painted now; the next paint records the latter.
    m_surface->update((m_painted | now).toAlignedRect());
}

void NotchOutline::paint(QPainter& painter, const QRect&) {
    const QRectF r = shapeRect();
    m_painted = r;
    if (r.isEmpty()) return;
    // A height of 32 gives a radius of about 10.7; from 36 on it stays at 12.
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

// Rounded outwards to whole pixels, and the cut-off bottom corners count as covered.
QRegion NotchOutline::coveredRegion() const {
    return QRegion(shapeRect().toAlignedRect());
}

} // namespace velmora
