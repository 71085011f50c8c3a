#include "app/SingleInstance.h"

#include "app/AppLog.h"
#include "hud/KeyNames.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace velmora {

SingleInstance::SingleInstance(std::function<void()> onReopen, PressHandler onPress, QObject* parent)
    : QObject(parent), m_onReopen(std::move(onReopen)), m_onPress(std::move(onPress)) {}

SingleInstance::Outcome SingleInstance::claim() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(lcApp) << "no session bus: cannot check for another running instance";
        return Outcome::primary;
    }
    // The object goes up before the name, so a reopen that races our start-up is not lost.
    bus.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportScriptableSlots);
    const auto reply = bus.interface()->registerService(QString::fromLatin1(serviceName),
                                                        QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        qCWarning(lcApp) << "cannot claim" << serviceName << "on the session bus:" << reply.error().message();
        return Outcome::primary;
    }
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered) return Outcome::primary;

    bus.unregisterObject(QString::fromLatin1(objectPath));
    auto call =
        QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                                       QString::fromLatin1(interfaceName), QStringLiteral("Reopen"));
    const QDBusMessage answer = bus.call(call, QDBus::Block, 5000);
    if (answer.type() == QDBusMessage::ErrorMessage)
        qCWarning(lcApp) << "the running instance did not answer:" << answer.errorMessage();
    return Outcome::handedOver;
}

void SingleInstance::Reopen() {
    m_onReopen();
}

bool SingleInstance::Press(const QString& key, bool fine) {
    const std::optional<MediaKeyTap::Key> pressed = keyFromName(key);
    if (!pressed) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("unknown key \"%1\"").arg(key.left(64)));
        return false;
    }
    // Handled at once, like a key: a flood of calls leaves no backlog behind, each one only moves
    // the level and re-arms the HUD that already shows.
    return m_onPress && m_onPress(MediaKeyTap::Press{*pressed, fine});
}

} // namespace velmora
