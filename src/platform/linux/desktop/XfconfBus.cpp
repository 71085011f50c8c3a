/*
 * Reads and writes xfconf settings through blocking method calls on the bus. Each operation goes
 * through call(), and an answer other than a normal reply, a timeout included, becomes an empty
 * container, nullopt or false; reset() drops the answer altogether. Values lose their D-Bus
 * variant wrapping on the way in and get it back on the way out.
 */
#include "platform/linux/desktop/XfconfBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>

namespace velmora {
namespace {

constexpr int xfconfTimeoutMs = 500;

// A value as it came over the bus: variants unwrapped.
QVariant plain(QVariant value) {
    // A loop, because variants can nest: a variant holding a variant holding 5 comes out as 5.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

QDBusMessage XfconfBus::call(const QString& method, const QList<QVariant>& args) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(QStringLiteral("org.xfce.Xfconf"), QStringLiteral("/org/xfce/Xfconf"),
                                       QStringLiteral("org.xfce.Xfconf"), method);
    message.setArguments(args);
    // QDBus::Block waits without running the event loop, so no other handler of this thread runs
    // in between.
    return m_bus.call(message, QDBus::Block, xfconfTimeoutMs);
}

bool XfconfBus::isAvailable() {
    return m_bus.isConnected() &&
           call(QStringLiteral("ListChannels"), {}).type() == QDBusMessage::ReplyMessage;
}

QStringList XfconfBus::channels() {
    const QDBusMessage answer = call(QStringLiteral("ListChannels"), {});
    // An empty list can therefore mean a failed call as well as no channels.
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) return {};
    return answer.arguments().constFirst().toStringList();
}

QVariantMap XfconfBus::properties(const QString& channel, const QString& base) {
    const QDBusMessage answer = call(QStringLiteral("GetAllProperties"), {channel, base});
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) return {};
    QVariantMap found;
    const QVariant first = answer.arguments().constFirst();
    // QtDBus can hand over a map still marshalled as a QDBusArgument, on which toMap() would give
    // an empty map.
    const QVariantMap map = first.userType() == qMetaTypeId<QDBusArgument>()
                                ? qdbus_cast<QVariantMap>(first.value<QDBusArgument>())
                                : first.toMap();
    for (auto it = map.begin(); it != map.end(); ++it)
        found.insert(it.key(), plain(it.value()));
    return found;
}

std::optional<QVariant> XfconfBus::value(const QString& channel, const QString& property) {
    const QDBusMessage answer = call(QStringLiteral("GetProperty"), {channel, property});
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) return std::nullopt;
    return plain(answer.arguments().constFirst());
}

bool XfconfBus::setValue(const QString& channel, const QString& property, const QVariant& value) {
    // The QDBusVariant makes the argument travel as type "v"; a bare int would go out as "i".
    return call(QStringLiteral("SetProperty"), {channel, property, QVariant::fromValue(QDBusVariant(value))})
               .type() == QDBusMessage::ReplyMessage;
}

void XfconfBus::reset(const QString& channel, const QString& property) {
    call(QStringLiteral("ResetProperty"), {channel, property, false});
}

} // namespace velmora
