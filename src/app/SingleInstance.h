#pragma once

#include <QObject>

#include <functional>

namespace velmora {

// One Velmora per session: the first launch owns a well-known name on the session bus; a later
// launch finds it there and asks it to reopen instead of starting a second copy.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velmora.Velmora")
public:
    static constexpr const char* serviceName = "org.velmora.Velmora";
    static constexpr const char* objectPath = "/org/velmora/Velmora";

    enum class Outcome {
        primary,     // we own the name (or there is no session bus to coordinate through)
        handedOver,  // another instance runs and was asked to reopen
    };

    explicit SingleInstance(std::function<void()> onReopen, QObject* parent = nullptr);

    Outcome claim();

public slots:
    Q_SCRIPTABLE void Reopen();

private:
    std::function<void()> m_onReopen;
};

} // namespace velmora
