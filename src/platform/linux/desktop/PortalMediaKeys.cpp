/*
 * Turns global shortcuts held by the desktop portal into media key events for one callback.
 * create() subscribes to the portal's signals and asks for a session; the rest runs from D-Bus
 * signals, as onResponse() moves m_step from creatingSession through binding to bound and stores
 * the session path and the reported shortcuts. Activated and Deactivated signals then pass through
 * deliver(), which looks the id up in m_shortcuts and calls the callback. destroy() undoes all of
 * this, and create() begins with it, so the object can be started again.
 */
#include "platform/linux/desktop/PortalMediaKeys.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace velmora {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Longest wait for the blocking Get in isTrusted(); call() sends its requests without waiting for
// an answer.
constexpr int portalTimeoutMs = 2000;
// Key state bytes, which deliver() places in bits 8 to 15 of the event's data1.
constexpr quint32 portalKeyDown = 0x0A;
constexpr quint32 portalKeyUp = 0x0B;

// One entry of BindShortcuts' a(sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

// Writes the two fields as one D-Bus structure. The order must match operator>> below, because
// QtDBus derives the type's signature from what is written here.
QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcut& shortcut) {
    out.beginStructure();
    out << shortcut.id << shortcut.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcut& shortcut) {
    in.beginStructure();
    in >> shortcut.id >> shortcut.properties;
    in.endStructure();
    return in;
}

} // namespace
} // namespace velmora

// The macro has to stand outside any namespace, and before the first use of the types in a
// QVariant, so velmora is closed above and reopened below.
Q_DECLARE_METATYPE(velmora::PortalShortcut)
Q_DECLARE_METATYPE(QList<velmora::PortalShortcut>)

namespace velmora {

PortalMediaKeys::PortalMediaKeys(QDBusConnection bus, std::vector<Shortcut> shortcuts, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_shortcuts(std::move(shortcuts)) {
    // QtDBus can marshal the list in bindShortcuts() and read it back in takeShortcutList() only
    // once both types are registered; registering them again for a second object changes nothing.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalMediaKeys::~PortalMediaKeys() {
    destroy();
}

// Blocks for up to portalTimeoutMs. Only the kind of reply counts, not the version in it: an
// error, a timeout or a missing portal all give false.
bool PortalMediaKeys::isTrusted() {
    if (!m_bus.isConnected()) return false;
    // The frontend answers for every portal; only a desktop whose backend has global shortcuts
    // exports this interface (and its version).
    auto get = QDBusMessage::createMethodCall(
        portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << shortcutsInterface << QStringLiteral("version");
    const QDBusMessage answer = m_bus.call(get, QDBus::Block, portalTimeoutMs);
    return answer.type() == QDBusMessage::ReplyMessage;
}

// Predicts the path of the Request object, so that call() can subscribe before the portal creates
// it. For ":1.42" and the token "velmora1" it gives
// "/org/freedesktop/portal/desktop/request/1_42/velmora1"; mid(1) drops the colon.
QString PortalMediaKeys::requestPath(const QString& token) const {
    // The portal names the Request after our unique name: ":1.42" → "1_42".
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return portalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

void PortalMediaKeys::forgetRequest() {
    if (m_request.isEmpty()) return;
    // The arguments must equal those of the connect in call(), or the subscription stays in place.
    m_bus.disconnect(portalService, m_request, requestInterface, QStringLiteral("Response"), this,
                     SLOT(onResponse(uint, QVariantMap)));
    m_request.clear();
}

// Keeps one request pending at a time. The token must be the handle_token inside args, since the
// path listened on is built from it. True means that the message was queued, not that the portal
// agreed; that comes with the Response.
bool PortalMediaKeys::call(const QString& method, const QList<QVariant>& args, const QString& token) {
    // Listen for the answer before asking, so that a quick one is not missed.
    forgetRequest();
    m_request = requestPath(token);
    m_bus.connect(portalService, m_request, requestInterface, QStringLiteral("Response"), this,
                  SLOT(onResponse(uint, QVariantMap)));
    auto message = QDBusMessage::createMethodCall(portalService, portalPath, shortcutsInterface, method);
    message.setArguments(args);
    return m_bus.send(message);
}

// True means that a session was asked for; the shortcuts are bound later, from onResponse().
bool PortalMediaKeys::create(Callback callback) {
    destroy();
    if (!isTrusted()) return false;
    // Set only after isTrusted() and before the connects, because destroy() takes a set callback
    // as the sign that the signals are connected.
    m_callback = std::move(callback);
    for (const char* signal : {"Activated", "Deactivated"})
        m_bus.connect(portalService, portalPath, shortcutsInterface, QLatin1String(signal), this,
                      SLOT(onShortcutSignal(QDBusMessage)));
    m_bus.connect(portalService, portalPath, shortcutsInterface, QStringLiteral("ShortcutsChanged"), this,
                  SLOT(onShortcutsChanged(QDBusMessage)));
    // The counter gives each request its own path. On a new object the session request uses
    // "velmora1" and "velmora_keys1", and the bind request after it "velmora2".
    const QString token = QStringLiteral("velmora%1").arg(++m_tokens);
    QVariantMap options{
        {QStringLiteral("handle_token"), token},
        {QStringLiteral("session_handle_token"), QStringLiteral("velmora_keys%1").arg(m_tokens)}};
    // onResponse() picks its branch by this step, so it is set before the request goes out.
    m_step = Step::creatingSession;
    if (!call(QStringLiteral("CreateSession"), {options}, token)) {
        destroy();
        return false;
    }
    return true;
}

// Needs m_session, so it runs only once the portal has returned a session handle. The answer comes
// back to onResponse() with the step at binding.
void PortalMediaKeys::bindShortcuts() {
    QList<PortalShortcut> list;
    for (const Shortcut& shortcut : m_shortcuts)
        list.push_back({shortcut.id,
                        {{QStringLiteral("description"), shortcut.description},
                         {QStringLiteral("preferred_trigger"), shortcut.preferredTrigger}}});
    const QString token = QStringLiteral("velmora%1").arg(++m_tokens);
    m_step = Step::binding;
    call(QStringLiteral("BindShortcuts"),
         {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(list), QString(),
          QVariantMap{{QStringLiteral("handle_token"), token}}},
         token);
}

void PortalMediaKeys::onResponse(uint response, const QVariantMap& results) {
    // Must come first: bindShortcuts() below stores a new request in m_request, which a later call
    // here would drop.
    forgetRequest();
    // The callback stays set, so missingKeys() goes on reporting the shortcuts that have no
    // trigger.
    if (response != 0) {
        // Refused or cancelled: no keys come this way; the shortcuts stay unbound.
        m_step = Step::none;
        return;
    }
    if (m_step == Step::creatingSession) {
        // A string in the results, though it names an object.
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        // Accepts an object path as well as a string. A missing handle becomes an empty string and
        // ends the sequence just below.
        m_session =
            handle.canConvert<QDBusObjectPath>() && handle.userType() == qMetaTypeId<QDBusObjectPath>()
                ? handle.value<QDBusObjectPath>().path()
                : handle.toString();
        if (m_session.isEmpty()) {
            m_step = Step::none;
            return;
        }
        bindShortcuts();
    } else if (m_step == Step::binding) {
        m_step = Step::bound;
        takeShortcutList(results.value(QStringLiteral("shortcuts")));
    }
}

// Replaces both lists rather than adding to them, so a shortcut absent from the new list counts as
// unbound. Of two entries with only one trigger description, both ids go to m_bound and one to
// m_triggered.
void PortalMediaKeys::takeShortcutList(const QVariant& value) {
    m_bound.clear();
    m_triggered.clear();
    const auto list = qdbus_cast<QList<PortalShortcut>>(value);
    for (const PortalShortcut& shortcut : list) {
        m_bound << shortcut.id;
        if (!shortcut.properties.value(QStringLiteral("trigger_description")).toString().isEmpty())
            m_triggered << shortcut.id;
    }
}

void PortalMediaKeys::onShortcutsChanged(const QDBusMessage& message) {
    // (o session_handle, a(sa{sv}) shortcuts)
    const QList<QVariant> args = message.arguments();
    // The count and type are checked before the value is used; a signal for another session, or
    // one that comes before this object has a session, changes nothing.
    if (args.size() < 2 || args[0].userType() != qMetaTypeId<QDBusObjectPath>() ||
        args[0].value<QDBusObjectPath>().path() != m_session || m_session.isEmpty())
        return;
    takeShortcutList(args[1]);
}

// Empty without a callback, that is before create() or after destroy(). Between create() and the
// portal's list, m_triggered is still empty and so every shortcut is reported.
std::vector<quint32> PortalMediaKeys::missingKeys() {
    std::vector<quint32> missing;
    if (!m_callback) return missing;
    for (const Shortcut& shortcut : m_shortcuts)
        if (!m_triggered.contains(shortcut.id)) missing.push_back(shortcut.auxCode);
    return missing;
}

void PortalMediaKeys::deliver(const QString& session, const QString& id, quint32 keyState) {
    if (!m_callback || m_session.isEmpty() || session != m_session) return;
    for (const Shortcut& shortcut : m_shortcuts) {
        if (shortcut.id != id) continue;
        // Puts the code from bit 16 up and the state in bits 8 to 15: code 1 with portalKeyDown
        // gives 0x10A00. The shifts are done in 32 bits, so only the low 16 bits of auxCode
        // survive.
        const qint64 data1 = qint64((shortcut.auxCode << 16) | (keyState << 8));
        const Callback callback = m_callback; // the callback may destroy the interception
        callback(systemDefined, SystemDefinedEvent{systemDefined, auxControlButtons, data1, 0});
        // Stops at the first match, so an id listed twice gives one event, and no member is read
        // after the callback has run.
        return;
    }
}

void PortalMediaKeys::onShortcutSignal(const QDBusMessage& message) {
    // (o session_handle, s shortcut_id, t timestamp, a{sv} options); anything else is not a press.
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || args[0].userType() != qMetaTypeId<QDBusObjectPath>() ||
        args[1].userType() != QMetaType::QString)
        return;
    // Only Activated and Deactivated are connected to this slot, so any other name than the first
    // means a key-up.
    const bool down = message.member() == QLatin1String("Activated");
    deliver(args[0].value<QDBusObjectPath>().path(), args[1].toString(), down ? portalKeyDown : portalKeyUp);
}

// Each part first checks that there is something to undo, so this may run before create(), twice
// in a row or from the destructor.
void PortalMediaKeys::destroy() {
    forgetRequest();
    if (m_callback) {
        for (const char* signal : {"Activated", "Deactivated"})
            m_bus.disconnect(portalService, portalPath, shortcutsInterface, QLatin1String(signal), this,
                             SLOT(onShortcutSignal(QDBusMessage)));
        m_bus.disconnect(portalService, portalPath, shortcutsInterface, QStringLiteral("ShortcutsChanged"),
                         this, SLOT(onShortcutsChanged(QDBusMessage)));
    }
    if (!m_session.isEmpty() && m_bus.isConnected()) {
        // Closing the session releases the shortcuts.
        m_bus.send(QDBusMessage::createMethodCall(portalService, m_session,
                                                  QStringLiteral("org.freedesktop.portal.Session"),
                                                  QStringLiteral("Close")));
    }
    m_session.clear();
    m_bound.clear();
    m_triggered.clear();
    m_callback = nullptr;
    m_step = Step::none;
}

} // namespace velmora
