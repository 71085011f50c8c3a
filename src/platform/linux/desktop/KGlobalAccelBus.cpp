/*
 * Talks to the KDE global shortcut service through blocking calls on the session's D-Bus
 * connection held in m_bus. The public methods build their arguments, pass them through call(),
 * and unpack the first value of the answer. A failed call gives nullopt or false, which keeps it
 * apart from an empty list.
 */
#include "platform/linux/desktop/KGlobalAccelBus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>

namespace velmora {
namespace {

// Calls block the calling thread, so this bounds how long a silent service can hold it.
constexpr int accelTimeoutMs = 500;
const QString accelService = QStringLiteral("org.kde.kglobalaccel");

template <typename T> T argument(const QVariant& value) {
    // Compound D-Bus types arrive still packed in a QDBusArgument and must be unpacked by type;
    // others convert directly.
    return value.userType() == qMetaTypeId<QDBusArgument>() ? qdbus_cast<T>(value.value<QDBusArgument>())
                                                            : value.value<T>();
}

} // namespace

QDBusMessage KGlobalAccelBus::call(const QString& method, const QList<QVariant>& args) {
    QDBusMessage message = QDBusMessage::createMethodCall(accelService, QStringLiteral("/kglobalaccel"),
                                                          QStringLiteral("org.kde.KGlobalAccel"), method);
    message.setArguments(args);
    return m_bus.call(message, QDBus::Block, accelTimeoutMs);
}

bool KGlobalAccelBus::isAvailable() {
    const QDBusConnectionInterface* bus = m_bus.isConnected() ? m_bus.interface() : nullptr;
    // Asks the bus whether the name is owned, without calling the service itself.
    return bus && bus->isServiceRegistered(accelService).value();
}

std::optional<std::vector<QStringList>> KGlobalAccelBus::actions(const QString& component) {
    const QDBusMessage answer = call(QStringLiteral("allActionsForComponent"), {QStringList{component}});
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) return std::nullopt;
    const auto list = argument<QList<QStringList>>(answer.arguments().constFirst());
    return std::vector<QStringList>(list.begin(), list.end());
}

std::optional<QList<int>> KGlobalAccelBus::keys(const QStringList& actionId) {
    const QDBusMessage answer = call(QStringLiteral("shortcut"), {actionId});
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) return std::nullopt;
    return argument<QList<int>>(answer.arguments().constFirst());
}

bool KGlobalAccelBus::setKeys(const QStringList& actionId, const QList<int>& keys) {
    // True means that a reply came; its contents are not examined.
    return call(QStringLiteral("setForeignShortcut"), {actionId, QVariant::fromValue(keys)}).type() ==
           QDBusMessage::ReplyMessage;
}

} // namespace velmora
