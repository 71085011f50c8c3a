#include "platform/linux/desktop/DesktopLevelDisplay.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

constexpr int osdTimeoutMs = 500;
constexpr int notificationMs = 1600; // as long as the notch shows a level

// The icon names every desktop's theme has for these.
QString iconFor(DesktopLevelDisplay::Kind kind, double level, bool muted) {
    if (kind == DesktopLevelDisplay::Kind::brightness) return QStringLiteral("display-brightness-symbolic");
    if (muted || level <= 0) return QStringLiteral("audio-volume-muted-symbolic");
    if (level < 1.0 / 3) return QStringLiteral("audio-volume-low-symbolic");
    if (level < 2.0 / 3) return QStringLiteral("audio-volume-medium-symbolic");
    return QStringLiteral("audio-volume-high-symbolic");
}

} // namespace

bool DesktopLevelDisplay::owned(const QString& name) {
    const QDBusConnectionInterface* bus = m_bus.interface();
    return bus && bus->isServiceRegistered(name).value();
}

bool DesktopLevelDisplay::startable(const QString& name) {
    // GNOME's notification service, for one, starts on its first call.
    const QDBusConnectionInterface* bus = m_bus.interface();
    return owned(name) || (bus && bus->activatableServiceNames().value().contains(name));
}

bool DesktopLevelDisplay::call(const QString& service, const QString& path, const QString& interface,
                               const QString& method, const QList<QVariant>& args) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(args);
    return m_bus.call(message, QDBus::Block, osdTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

bool DesktopLevelDisplay::show(Kind kind, double level, bool muted) {
    if (!m_bus.isConnected()) return false;
    level = std::clamp(level, 0.0, 1.0);
    const QString icon = iconFor(kind, level, muted);
    const int percent = int(std::lround((muted ? 0.0 : level) * 100));

    // GNOME Shell 41 and later take ShowOSD only from its own settings daemon and settings app (it
    // says AccessDenied to us); older ones, and unsafe mode, from anyone. A refusal falls through
    // to a notification, which the shell shows as a banner.
    if (owned(QStringLiteral("org.gnome.Shell"))) {
        const QVariantMap params{{QStringLiteral("icon"), icon},
                                 {QStringLiteral("level"), muted ? 0.0 : level}};
        if (call(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                 QStringLiteral("org.gnome.Shell"), QStringLiteral("ShowOSD"), {params}))
            return true;
    } else if (owned(QStringLiteral("org.kde.plasmashell"))) {
        const QString service = QStringLiteral("org.kde.plasmashell");
        const QString path = QStringLiteral("/org/kde/osdService");
        const QString interface = QStringLiteral("org.kde.osdService");
        if (kind == Kind::brightness)
            return call(service, path, interface, QStringLiteral("brightnessChanged"), {percent});
        return call(service, path, interface, QStringLiteral("volumeChanged"), {percent, 100});
    }
    if (startable(QStringLiteral("org.freedesktop.Notifications"))) {
        const QVariantMap hints{
            {QStringLiteral("value"), percent},
            // One notification that each press replaces, not a stack of them.
            {QStringLiteral("x-canonical-private-synchronous"), QStringLiteral("velmora-level")},
            {QStringLiteral("transient"), true},
            {QStringLiteral("urgency"), QVariant::fromValue(uchar(0))}};
        const QString summary = kind == Kind::brightness ? QStringLiteral("Brightness")
                                : muted                  ? QStringLiteral("Volume (muted)")
                                                         : QStringLiteral("Volume");
        return call(QStringLiteral("org.freedesktop.Notifications"),
                    QStringLiteral("/org/freedesktop/Notifications"),
                    QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"),
                    {QStringLiteral("Velmora"), 0u, icon, summary, QStringLiteral("%1 %").arg(percent),
                     QStringList(), hints, notificationMs});
    }
    return false;
}

} // namespace velmora
