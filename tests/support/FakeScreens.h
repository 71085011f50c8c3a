#pragma once

#include "platform/Screens.h"

namespace velmora::test {

// Screens the test sets; every change is announced like the platform does.
class FakeScreens final : public Screens {
    Q_OBJECT
public:
    const std::vector<Screen>& screens() const override { return list; }
    std::optional<Screen> mainScreen() const override { return main; }

    // Replaces the screens; the main one is the first unless told otherwise.
    void set(std::vector<Screen> screens, std::optional<Screen> mainScreen = std::nullopt) {
        list = std::move(screens);
        main = mainScreen ? mainScreen : (list.empty() ? std::nullopt : std::optional(list.front()));
        emit screensChanged();
    }

    std::vector<Screen> list;
    std::optional<Screen> main;
};

// A screen without a camera housing whose native (top-left) geometry is `native` inside a
// desktop whose first screen is `referenceHeight` high; `topPanel` points of it are the
// desktop's top panel.
inline Screen makeScreen(quint32 id, QRectF native, double referenceHeight, double topPanel = 0,
                         QString name = {}) {
    Screen s;
    s.id = id;
    s.name = name.isEmpty() ? QStringLiteral("HDMI-%1").arg(id) : name;
    s.builtIn = isBuiltInConnector(s.name);
    s.frame = QRectF(native.x(), referenceHeight - native.bottom(), native.width(), native.height());
    s.visibleFrame = s.frame.adjusted(0, 0, 0, -topPanel);
    return s;
}

} // namespace velmora::test
