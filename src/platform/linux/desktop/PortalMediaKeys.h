#pragma once

#include "platform/MediaKeySource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <vector>

namespace velmora {

// Media keys from the desktop portal's GlobalShortcuts interface (org.freedesktop.portal.Desktop),
// the way a Wayland session hands global keys to a program: a session is created, the shortcuts are
// bound with their keys as preferred triggers (the desktop may ask the user, or bind others), and
// each Activated / Deactivated of one of them becomes a key-down / key-up event for the tap. The
// desktop keeps the key, so swallowing means nothing here. A shortcut the portal reports without a
// trigger (the desktop waits for the user to confirm it, or another action holds its key) is
// missing until ShortcutsChanged reports one.
//
// Trusted means: the portal offers GlobalShortcuts on the bus. Main thread only.
class PortalMediaKeys final : public QObject, public MediaKeySource {
    Q_OBJECT
public:
    struct Shortcut {
        QString id;
        QString description;
        QString preferredTrigger; // an XKB key name, e.g. "XF86AudioRaiseVolume"
        quint32 auxCode;          // what the event carries to the tap
    };

    PortalMediaKeys(QDBusConnection bus, std::vector<Shortcut> shortcuts, QObject* parent = nullptr);
    ~PortalMediaKeys() override;

    bool isTrusted() override;
    bool create(Callback callback) override;
    void enable() override {}
    void destroy() override;
    std::vector<quint32> missingKeys() override;

    // The session's object path once the portal made it, else empty.
    QString sessionHandle() const { return m_session; }
    // The shortcuts the portal reported (ids), once it answered, and those of them with a trigger.
    const QStringList& boundShortcuts() const { return m_bound; }
    const QStringList& triggeredShortcuts() const { return m_triggered; }

private slots:
    void onResponse(uint response, const QVariantMap& results);
    // Activated (a key-down) or Deactivated (its key-up).
    void onShortcutSignal(const QDBusMessage& message);
    // The user changed (or confirmed) the session's shortcuts.
    void onShortcutsChanged(const QDBusMessage& message);

private:
    enum class Step { none, creatingSession, binding, bound };

    QString requestPath(const QString& token) const;
    bool call(const QString& method, const QList<QVariant>& args, const QString& token);
    void bindShortcuts();
    void deliver(const QString& session, const QString& id, quint32 keyState);
    void forgetRequest();
    void takeShortcutList(const QVariant& list);

    QDBusConnection m_bus;
    std::vector<Shortcut> m_shortcuts;
    Callback m_callback;
    Step m_step = Step::none;
    QString m_request; // the Request object whose Response we wait for
    QString m_session;
    QStringList m_bound;
    QStringList m_triggered;
    int m_tokens = 0;
};

} // namespace velmora
