#include "platform/linux/desktop/DBusSessionLock.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace velmora {
namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString freedesktopScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString gnomeScreenSaver = QStringLiteral("org.gnome.ScreenSaver");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");

} // namespace

DBusSessionLock::DBusSessionLock(QObject* parent)
    : DBusSessionLock(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), parent) {}

DBusSessionLock::DBusSessionLock(const QDBusConnection& system, const QDBusConnection& session,
                                 QObject* parent)
    : SessionLockSource(parent) {
    m_reporters.push_back({logindService, system, {}, false});
    m_reporters.push_back({freedesktopScreenSaver, session, {}, false});
    m_reporters.push_back({gnomeScreenSaver, session, {}, false});
    for (Reporter& reporter : m_reporters) {
        if (!reporter.bus.isConnected()) continue; // no such bus here: it never reports
        watch(reporter);
        if (reporter.service == logindService) {
            findSession(reporter);
        } else {
            // The interface is named like the service; the path differs between lockers (KDE
            // emits on two), so any path is accepted. The sender is checked here, against the
            // owner we track, rather than left to the match rule.
            reporter.bus.connect(QString(), QString(), reporter.service, QStringLiteral("ActiveChanged"),
                                 QStringLiteral("b"), this, SLOT(onActiveChanged(QDBusMessage)));
        }
    }
}

void DBusSessionLock::watch(Reporter& reporter) {
    const QString service = reporter.service;
    auto* watcher =
        new QDBusServiceWatcher(service, reporter.bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this, service](const QString&, const QString&, const QString& newOwner) {
                Reporter* r = reporterFor(service);
                r->owner = newOwner;
                // A locker that left the bus, or handed its name to another, no longer holds the
                // screen: only the new owner's own signals count from here on.
                report(*r, false);
            });
    // The owner at start; a change that overtakes this answer arrives after it on the same bus.
    auto* call = new QDBusPendingCallWatcher(
        reporter.bus.interface()->asyncCall(QStringLiteral("GetNameOwner"), service), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, service](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QString> reply = *w;
        if (reply.isValid()) reporterFor(service)->owner = reply.value();
    });
}

void DBusSessionLock::findSession(Reporter& logind) {
    // "auto" is the caller's own session, or else the user's graphical one.
    QDBusMessage request = QDBusMessage::createMethodCall(
        logindService, QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSession"));
    request << QStringLiteral("auto");
    auto* call = new QDBusPendingCallWatcher(logind.bus.asyncCall(request), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (!reply.isValid()) return; // no logind, or no session of ours: absorbed
        Reporter* r = reporterFor(logindService);
        r->bus.connect(QString(), reply.value().path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                       QStringLiteral("PropertiesChanged"), this,
                       SLOT(onSessionPropertiesChanged(QDBusMessage)));
    });
}

DBusSessionLock::Reporter* DBusSessionLock::reporterFor(const QString& service) {
    for (Reporter& r : m_reporters)
        if (r.service == service) return &r;
    return nullptr;
}

bool DBusSessionLock::fromOwner(const Reporter& reporter, const QDBusMessage& message) const {
    return !reporter.owner.isEmpty() && message.service() == reporter.owner;
}

void DBusSessionLock::onActiveChanged(const QDBusMessage& message) {
    Reporter* r = reporterFor(message.interface());
    const QVariantList args = message.arguments();
    if (!r || r->service == logindService || !fromOwner(*r, message)) return;
    if (args.size() != 1 || args.first().metaType().id() != QMetaType::Bool) return;
    report(*r, args.first().toBool());
}

void DBusSessionLock::onSessionPropertiesChanged(const QDBusMessage& message) {
    Reporter* r = reporterFor(logindService);
    const QVariantList args = message.arguments();
    if (!fromOwner(*r, message) || args.size() < 2 || args.at(0).toString() != sessionInterface) return;
    const QVariantMap changed = qdbus_cast<QVariantMap>(args.at(1));
    const auto hint = changed.constFind(QStringLiteral("LockedHint"));
    if (hint == changed.cend()) return;
    const QVariant value = hint->canConvert<QDBusVariant>() ? hint->value<QDBusVariant>().variant() : *hint;
    if (value.metaType().id() != QMetaType::Bool) return;
    report(*r, value.toBool());
}

void DBusSessionLock::report(Reporter& reporter, bool locked) {
    reporter.locked = locked;
    bool any = false;
    for (const Reporter& r : m_reporters)
        any = any || r.locked;
    if (any == m_locked) return;
    m_locked = any;
    emit lockChanged(m_locked);
}

} // namespace velmora
