#pragma once

#include "platform/SessionLockSource.h"

#include <QDBusConnection>
#include <QString>

#include <vector>

class QDBusMessage;

namespace velmora {

// The session's lock screen as D-Bus reports it: logind's LockedHint of this session on the
// system bus, and ActiveChanged of org.freedesktop.ScreenSaver and org.gnome.ScreenSaver on the
// session bus. The session counts as locked while any of them says so.
//
// A signal counts only when it comes from the current owner of its service's well-known name:
// any client may emit a signal with the same interface and member, and one that forges it
// changes nothing. A missing bus or service simply never reports.
class DBusSessionLock final : public SessionLockSource {
    Q_OBJECT
public:
    explicit DBusSessionLock(QObject* parent = nullptr);
    // Tests pass a private bus for both.
    DBusSessionLock(const QDBusConnection& system, const QDBusConnection& session, QObject* parent = nullptr);

    bool isLocked() const override { return m_locked; }

private slots:
    void onActiveChanged(const QDBusMessage& message);
    void onSessionPropertiesChanged(const QDBusMessage& message);

private:
    struct Reporter {
        QString service;
        QDBusConnection bus;
        QString owner;       // unique name of the service's current owner; empty while none
        bool locked = false; // what it said last
    };

    void watch(Reporter& reporter);
    void findSession(Reporter& logind);
    Reporter* reporterFor(const QString& service);
    // True when the message comes from the current owner of the service.
    bool fromOwner(const Reporter& reporter, const QDBusMessage& message) const;
    void report(Reporter& reporter, bool locked);

    std::vector<Reporter> m_reporters; // fixed at construction; never reallocated afterwards
    bool m_locked = false;
};

} // namespace velmora
