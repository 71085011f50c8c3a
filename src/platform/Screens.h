#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

// One connected screen as the notch sees it. Rectangles are global points with the origin at the
// bottom-left of the first screen and y growing upwards (maxY is a rectangle's top edge).
struct Screen {
    quint32 id = 0; // stable per output across hot-plug and restarts; see Screens
    QString name;   // the output's connector name, e.g. "eDP-1"
    bool builtIn = false;
    QRectF frame;
    QRectF visibleFrame; // the frame less the desktop's own panels
    // A camera housing: the height it takes from the top, and the menu-bar areas left and right
    // of it. No Linux interface reports one today.
    double safeAreaTop = 0;
    std::optional<QRectF> auxiliaryTopLeftArea;
    std::optional<QRectF> auxiliaryTopRightArea;
    double devicePixelRatio = 1;
    // A fullscreen window is active over this screen.
    bool fullscreenWindow = false;

    friend bool operator==(const Screen&, const Screen&) = default;
};

// The connected screens, in the platform's order (the primary one first), and their changes.
// Main thread only.
//
// Global coordinates here are bottom-left-origin points; the platform's windows and pointer use
// top-left-origin device-independent pixels. This is the one place that converts between them.
class Screens : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const std::vector<Screen>& screens() const = 0;
    // The screen the desktop calls primary; none when there is no screen.
    virtual std::optional<Screen> mainScreen() const = 0;

    // The first screen that is a laptop's own panel.
    std::optional<Screen> builtInScreen() const;

    // Bottom-left-origin points to and from the platform's top-left-origin coordinates. The first
    // screen's height is the reference, so a band at the top of that screen has y = 0 natively.
    QRectF toNative(const QRectF& global) const;
    QPointF fromNative(const QPointF& native) const;

signals:
    // A screen came, went, or changed its geometry or available geometry.
    void screensChanged();

private:
    double referenceHeight() const;
};

// The screen's display id.
inline quint32 displayID(const Screen& screen) {
    return screen.id;
}

// The size of the screen's camera housing: none when it has none.
std::optional<QSizeF> notchSize(const Screen& screen);

// Whether a connector name is a laptop's built-in panel (eDP, LVDS, DSI).
bool isBuiltInConnector(const QString& name);

// A 32-bit id for an output that stays the same across hot-plug and restarts: a hash of its
// connector name and, when known, its monitor's serial number.
quint32 stableDisplayID(const QString& name, const QString& serial);

// Whether a frame can carry a panel: finite, positive and of a size some real screen has.
bool isUsableFrame(const QRectF& frame);

} // namespace velmora
