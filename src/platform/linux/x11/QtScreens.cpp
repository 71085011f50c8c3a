/*
 * Builds the screen list from what Qt reports and overlays it with what the X server knows of the
 * desktop. Every signal watched here, from Qt or from the work areas, ends in refresh(), which
 * rebuilds all screens from scratch, compares them with the stored ones and emits screensChanged()
 * only on a difference. Each screen is first described from Qt, then given its camera housing if
 * one is visible, and last has its visible frame replaced by applyDesktop(), which relies on the
 * frame set before.
 */
#include "platform/linux/x11/QtScreens.h"

#include "platform/linux/x11/X11WorkAreas.h"

#include <QGuiApplication>
#include <QScreen>

namespace velmora {
namespace {

// Top-left-origin pixels to bottom-left-origin points about the first screen's height.
QRectF flipped(const QRect& r, double referenceHeight) {
    // With a reference height of 1080, a 1080-high screen at y 0 gets y 0, and a 900-high one
    // below it at y 1080 gets 1080 − 1980 = −900.
    return {double(r.x()), referenceHeight - (double(r.y()) + r.height()), double(r.width()),
            double(r.height())};
}

} // namespace

QtScreens::QtScreens(QObject* parent) : QtScreens(std::nullopt, std::nullopt, parent) {}

QtScreens::QtScreens(std::optional<PanelHousing> housing, std::optional<double> housingWidth, QObject* parent)
    : Screens(parent), m_housing(std::move(housing)), m_housingWidth(housingWidth),
      m_workAreas(std::make_unique<X11WorkAreas>()) {
    connect(m_workAreas.get(), &X11WorkAreas::changed, this, [this] { refresh(); });
    // screenAdded tells only of later screens, so those already present are watched here.
    for (QScreen* s : QGuiApplication::screens())
        watch(s);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* s) {
        watch(s);
        refresh();
    });
    // Qt may still list the screen while it announces its removal.
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen* s) { refresh(s); });
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this] { refresh(); });
    refresh();
}

void QtScreens::watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, [this] { refresh(); });
    connect(screen, &QScreen::availableGeometryChanged, this, [this] { refresh(); });
}

Screen QtScreens::describe(const QScreen& screen, double referenceHeight) {
    Screen s;
    s.name = screen.name();
    s.id = stableDisplayID(s.name, screen.serialNumber());
    s.builtIn = isBuiltInConnector(s.name);
    s.frame = flipped(screen.geometry(), referenceHeight);
    s.visibleFrame = flipped(screen.availableGeometry(), referenceHeight);
    s.devicePixelRatio = screen.devicePixelRatio();
    return s;
}

Screen QtScreens::describeWithHousing(const QScreen& screen, double referenceHeight) const {
    Screen s = describe(screen, referenceHeight);
    if (!m_housing || !s.builtIn) return s;
    // The output's mode in physical pixels decides whether the housing's rows are shown.
    const QSize mode = (QSizeF(screen.geometry().size()) * screen.devicePixelRatio()).toSize();
    if (const auto size = visibleHousing(*m_housing, mode, s.devicePixelRatio, m_housingWidth))
        setHousing(s, *size);
    return s;
}

// Defined here, where X11WorkAreas is a complete type, as the unique_ptr needs to delete it.
QtScreens::~QtScreens() = default;

void QtScreens::applyDesktop(const QScreen& qscreen, Screen& screen) const {
    if (!m_workAreas->isAvailable()) return;
    // Qt scales a screen's size and keeps its origin; the X server counts pixels.
    const QRect logical = qscreen.geometry();
    const double ratio = qscreen.devicePixelRatio() > 0 ? qscreen.devicePixelRatio() : 1.0;
    // At ratio 2, a 1920×1080 screen at (1920, 0) is 3840×2160 native pixels at the same origin. A
    // work area starting 64 pixels down and 2096 high then becomes 32 down and 1048 high: only the
    // offset from the origin is divided, never the origin itself.
    const QRect native(logical.topLeft(), (QSizeF(logical.size()) * ratio).toSize());
    const QRect area = m_workAreas->workArea(native);
    const QPoint origin = logical.topLeft() + (area.topLeft() - logical.topLeft()) / ratio;
    const QRect free(origin, (QSizeF(area.size()) / ratio).toSize());
    // Undoes the flip of the frame to get back the reference height: frame.y() is reference − (y +
    // height), so adding height and y leaves the reference.
    const double reference = screen.frame.y() + screen.frame.height() + logical.y();
    screen.visibleFrame = flipped(free, reference);
    screen.fullscreenWindow = m_workAreas->hasFullscreenWindow(native);
}

std::optional<Screen> QtScreens::mainScreen() const {
    return m_main;
}

void QtScreens::refresh(const QScreen* leaving) {
    std::vector<const QScreen*> list;
    for (const QScreen* s : QGuiApplication::screens())
        if (s != leaving) list.push_back(s);
    const double reference = list.empty() ? 0.0 : list.front()->geometry().height();

    std::vector<Screen> screens;
    for (const QScreen* s : list) {
        screens.push_back(describeWithHousing(*s, reference));
        applyDesktop(*s, screens.back());
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    std::optional<Screen> main;
    // While the primary screen is leaving there is no main screen; a later refresh, such as the
    // one on primaryScreenChanged, fills it again.
    if (primary && primary != leaving) {
        main = describeWithHousing(*primary, reference);
        applyDesktop(*primary, *main);
    }

    if (screens == m_screens && main == m_main) return;
    m_screens = std::move(screens);
    m_main = std::move(main);
    emit screensChanged();
}

} // namespace velmora
