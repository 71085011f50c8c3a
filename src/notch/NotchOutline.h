#pragma once

#include "platform/PanelWindow.h"

#include <QObject>
#include <QRectF>

namespace velmora {

class NotchModel;

// The plainest notch: a black shape of the model's current size at the top centre of the panel,
// square at the top and rounded at the bottom. Stands in until the notch views draw the panel.
class NotchOutline final : public QObject, public PanelContent {
    Q_OBJECT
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

} // namespace velmora
