#pragma once

#include "app/BusNames.h"
#include "hud/MediaKeyTap.h"

#include <QDBusContext>
#include <QObject>

#include <functional>

namespace velmora {

// One Velmora per session: the first launch owns a well-known name on the session bus; a later
// launch finds it there and asks it to reopen instead of starting a second copy. The same object
// takes the control commands: Press(s key, b fine) presses a media key ("volume-up",
// "volume-down", "mute", "brightness-up", "brightness-down"; fine for quarter steps) and answers
// whether it was handled, so that a desktop's key binding can call it with gdbus or busctl.
class SingleInstance final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velmora.Velmora")
public:
    static constexpr const char* serviceName = bus::serviceName;
    static constexpr const char* objectPath = bus::objectPath;
    static constexpr const char* interfaceName = bus::interfaceName;

    // A key press from a control command; true when it was handled.
    using PressHandler = std::function<bool(const MediaKeyTap::Press&)>;

    enum class Outcome {
        primary,    // we own the name (or there is no session bus to coordinate through)
        handedOver, // another instance runs and was asked to reopen
    };

    SingleInstance(std::function<void()> onReopen, PressHandler onPress, QObject* parent = nullptr);

    Outcome claim();

public slots:
    Q_SCRIPTABLE void Reopen();
    Q_SCRIPTABLE bool Press(const QString& key, bool fine);

private:
    std::function<void()> m_onReopen;
    PressHandler m_onPress;
};

} // namespace velmora
