#pragma once

#include "platform/NotchHardware.h"
#include "platform/Screens.h"

#include <memory>

class QScreen;

namespace velmora {

class X11WorkAreas;

// The screens Qt reports, in Qt's order (the primary one first). A screen's id hashes its output
// name with the monitor's serial number; built-in means an eDP, LVDS or DSI connector. Only the
// built-in screen of a machine whose hardware reports a camera housing has one, and only while its
// output shows the housing's rows. On X11 the visible frame is the work area the window manager
// publishes for that monitor, and a fullscreen window over it is known.
class QtScreens final : public Screens {
    Q_OBJECT
public:
    explicit QtScreens(QObject* parent = nullptr);
    // With the camera housing of the machine's own panel, and the width the user set for it.
    QtScreens(std::optional<PanelHousing> housing, std::optional<double> housingWidth,
              QObject* parent = nullptr);
    ~QtScreens() override;

    const std::vector<Screen>& screens() const override { return m_screens; }
    std::optional<Screen> mainScreen() const override;

    // A screen as this backend describes it; `referenceHeight` is the first screen's height.
    static Screen describe(const QScreen& screen, double referenceHeight);

private:
    Screen describeWithHousing(const QScreen& screen, double referenceHeight) const;
    void watch(QScreen* screen);
    void refresh(const QScreen* leaving = nullptr);
    void applyDesktop(const QScreen& qscreen, Screen& screen) const;

    std::vector<Screen> m_screens;
    std::optional<Screen> m_main;
    std::optional<PanelHousing> m_housing;
    std::optional<double> m_housingWidth;
    std::unique_ptr<X11WorkAreas> m_workAreas;
};

} // namespace velmora
