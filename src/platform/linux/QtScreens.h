#pragma once

#include "platform/Screens.h"

#include <memory>

class QScreen;

namespace velmora {

class X11WorkAreas;

// The screens Qt reports, in Qt's order (the primary one first). A screen's id hashes its output
// name with the monitor's serial number; built-in means an eDP, LVDS or DSI connector. No Linux
// interface reports a camera housing, so no screen has one. On X11 the visible frame is the work
// area the window manager publishes for that monitor, and a fullscreen window over it is known.
class QtScreens final : public Screens {
    Q_OBJECT
public:
    explicit QtScreens(QObject* parent = nullptr);
    ~QtScreens() override;

    const std::vector<Screen>& screens() const override { return m_screens; }
    std::optional<Screen> mainScreen() const override;

    // A screen as this backend describes it; `referenceHeight` is the first screen's height.
    static Screen describe(const QScreen& screen, double referenceHeight);

private:
    void watch(QScreen* screen);
    void refresh(const QScreen* leaving = nullptr);
    void applyDesktop(const QScreen& qscreen, Screen& screen) const;

    std::vector<Screen> m_screens;
    std::optional<Screen> m_main;
    std::unique_ptr<X11WorkAreas> m_workAreas;
};

} // namespace velmora
