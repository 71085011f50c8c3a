#include "app/SingleInstance.h"

#include "app/AppLog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace velmora {

SingleInstance::SingleInstance(std::function<void()> onReopen, QObject* parent)
    : QObject(parent), m_onReopen(std::move(onReopen)) {}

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
    auto call = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                                               QString::fromLatin1("org.velmora.Velmora"),
                                               QStringLiteral("Reopen"));
    const QDBusMessage answer = bus.call(call, QDBus::Block, 5000);
    if (answer.type() == QDBusMessage::ErrorMessage)
        qCWarning(lcApp) << "the running instance did not answer:" << answer.errorMessage();
    return Outcome::handedOver;
}

void SingleInstance::Reopen() {
    m_onReopen();
}

} // namespace velmora
