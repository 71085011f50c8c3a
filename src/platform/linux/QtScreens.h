#pragma once

#include "platform/Screens.h"

class QScreen;

namespace velmora {

// The screens Qt reports, in Qt's order (the primary one first). A screen's id hashes its output
// name with the monitor's serial number; built-in means an eDP, LVDS or DSI connector. No Linux
// interface reports a camera housing, so no screen has one.
class QtScreens final : public Screens {
    Q_OBJECT
public:
    explicit QtScreens(QObject* parent = nullptr);

    const std::vector<Screen>& screens() const override { return m_screens; }
    std::optional<Screen> mainScreen() const override;

    // A screen as this backend describes it; `referenceHeight` is the first screen's height.
    static Screen describe(const QScreen& screen, double referenceHeight);

private:
    void watch(QScreen* screen);
    void refresh(const QScreen* leaving = nullptr);

    std::vector<Screen> m_screens;
    std::optional<Screen> m_main;
};

} // namespace velmora
