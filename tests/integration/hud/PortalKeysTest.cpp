// The media keys from the desktop portal's global shortcuts, against a small portal of our own on a
// private session bus: the session and the bound shortcuts with their preferred keys, Activated
// turned into a handled press, and the session closed when the keys are let go.
#include "hud/LinuxHUDBackends.h"
#include "hud/SystemHUD.h"
#include "platform/linux/desktop/PortalMediaKeys.h"
#include "prefs/Prefs.h"

#include "HudFakes.h"
#include "ManualMainQueue.h"
#include "MemoryStore.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMutex>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

using namespace velmora;

// One shortcut as it travels over D-Bus: a string followed by a string-to-variant map, grouped as
// a structure. A QList of these is the array that BindShortcuts receives and that goes back under
// "shortcuts".
struct FakeShortcut {
    QString id;
    QVariantMap properties;
};
// The metatype declarations must stand at global scope, outside any namespace; QVariant::fromValue
// and qDBusRegisterMetaType below depend on them.
Q_DECLARE_METATYPE(FakeShortcut)
Q_DECLARE_METATYPE(QList<FakeShortcut>)

QDBusArgument& operator<<(QDBusArgument& out, const FakeShortcut& s) {
    // The structure brackets keep id and map together as one element. Without them a list would no
    // longer have structures as its elements, and its signature would differ.
    out.beginStructure();
    out << s.id << s.properties;
    out.endStructure();
    return out;
}
// Reads the fields in the order the operator above writes them; the two must change together.
const QDBusArgument& operator>>(const QDBusArgument& in, FakeShortcut& s) {
    in.beginStructure();
    in >> s.id >> s.properties;
    in.endStructure();
    return in;
}

namespace {

const QString portalService = "org.freedesktop.portal.Desktop";
const QString portalPath = "/org/freedesktop/portal/desktop";

// Turns a unique bus name into one element of an object path, where neither ':' nor '.' is
// allowed: ":1.42" becomes "1_42".
QString senderPart(const QString& unique) {
    return unique.mid(1).replace('.', '_');
}

} // namespace

// The session object: its Close is what lets the shortcuts go.
class FakeSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")
public:
    // Atomic because Close runs on the portal's thread while the test reads the count from its
    // own.
    QAtomicInt closes = 0;
public slots:
    void Close() { closes.fetchAndAddOrdered(1); }
};

// The GlobalShortcuts interface as the portal frontend exports it, answering through Request
// objects' Response signals. It runs on a thread of its own, as the key source asks it with
// blocking calls.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    explicit FakePortal(QDBusConnection bus) : m_bus(bus) {}
    uint version() const { return 1; }

    FakeSession session;

    // Returns a copy taken under the lock, since the test asks from its own thread while
    // CreateSession may be writing on the portal's.
    QString sessionPath() {
        QMutexLocker lock(&m_mutex);
        return m_sessionPath;
    }
    QList<FakeShortcut> bound() {
        QMutexLocker lock(&m_mutex);
        return m_bound;
    }

    // Builds the signal by hand instead of declaring a Qt signal, so the test can name any session
    // path, a foreign one included. It reads no locked state and may be called from the test's
    // thread.
    void emitShortcut(const QString& signal, const QString& session, const QString& id) {
        auto m = QDBusMessage::createSignal(portalPath, "org.freedesktop.portal.GlobalShortcuts", signal);
        m << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1234) << QVariantMap();
        m_bus.send(m);
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options) {
        // message() comes from QDBusContext and is valid only while a D-Bus call is being handled,
        // so the sender is read here and not in the delayed response.
        const QString sender = senderPart(message().service());
        // The request path follows from the sender and the caller's own token, so the caller can
        // work it out and listen for Response before calling. Sender ":1.5" with token "t" gives
        // ".../request/1_5/t".
        const QString request = portalPath + "/request/" + sender + "/" + options["handle_token"].toString();
        const QString path =
            portalPath + "/session/" + sender + "/" + options["session_handle_token"].toString();
        {
            QMutexLocker lock(&m_mutex);
            m_sessionPath = path;
        }
        // Registered before the response is queued, so the session's path already answers when the
        // caller learns of it. The same FakeSession object serves each session, so its close count
        // runs over all of them.
        m_bus.registerObject(path, &session, QDBusConnection::ExportAllSlots);
        respond(request, {{"session_handle", path}});
        return QDBusObjectPath(request);
    }
    QDBusObjectPath BindShortcuts(const QDBusObjectPath& session, const QList<FakeShortcut>& shortcuts,
                                  const QString&, const QVariantMap& options) {
        const QString request = portalPath + "/request/" + senderPart(message().service()) + "/" +
                                options["handle_token"].toString();
        {
            QMutexLocker lock(&m_mutex);
            // Keeps the list only when it is for the session created last; a call naming another
            // session still gets its response but leaves the stored list alone.
            if (session.path() == m_sessionPath) m_bound = shortcuts;
        }
        // Plasma binds them without a key until the user confirms them in its settings.
        respond(request, {{"shortcuts", QVariant::fromValue(described(shortcuts, false))}});
        return QDBusObjectPath(request);
    }

public:
    // The user confirmed the shortcuts: each gets its preferred key.
    void confirm() {
        // sessionPath() and bound() each take the mutex themselves. It is not recursive, so
        // holding it here around those calls would deadlock.
        auto m = QDBusMessage::createSignal(portalPath, "org.freedesktop.portal.GlobalShortcuts",
                                            "ShortcutsChanged");
        m << QVariant::fromValue(QDBusObjectPath(sessionPath()))
          << QVariant::fromValue(described(bound(), true));
        m_bus.send(m);
    }

private:
    // The shortcuts as the portal reports them: description and the key bound, if any.
    static QList<FakeShortcut> described(QList<FakeShortcut> shortcuts, bool withKeys) {
        // The list came by value, so rewriting its entries leaves m_bound intact, with the
        // preferred triggers that confirm() and the test still need.
        for (FakeShortcut& s : shortcuts) {
            // The key is read first because the next statement replaces the whole property map,
            // "preferred_trigger" included.
            const QString key = withKeys ? s.properties["preferred_trigger"].toString() : QString();
            s.properties = {{"description", s.properties["description"]}, {"trigger_description", key}};
        }
        return shortcuts;
    }
    void respond(const QString& request, const QVariantMap& results) {
        // After the method's reply, as the real portal answers.
        QTimer::singleShot(0, this, [this, request, results] {
            auto m = QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
            // Response code 0 means success. It has to be sent as a uint, since the D-Bus
            // signature of an int is a different one.
            m << uint(0) << results;
            m_bus.send(m);
        });
    }
    QDBusConnection m_bus;
    // Guards the session path and the bound list, written by D-Bus calls on the portal's thread
    // and read by the test's.
    QMutex m_mutex;
    QString m_sessionPath;
    QList<FakeShortcut> m_bound;
};

class PortalKeysTest : public QObject {
    Q_OBJECT

    struct Rig {
        // Member order matters: hud is declared last and so destroyed first, while the queue, the
        // preferences and the list its callback fills still exist.
        test::ManualMainQueue queue;
        test::MemoryStore store;
        Prefs prefs{store};
        test::FakeAudioHardware* audio = nullptr;
        PortalMediaKeys* keys = nullptr;
        std::vector<std::tuple<HUDKind, double, bool>> shown;
        std::unique_ptr<SystemHUD> hud;
        Rig() {
            SystemHUD::Backends backends{portalMediaKeys(), std::make_unique<test::FakeAudioHardware>(),
                                         std::make_unique<test::FakeBrightnessControl>(),
                                         SystemHUD::KeyRoute::portal};
            // These plain pointers are taken before the backends are moved into the coordinator,
            // which owns the objects from then on; they must not outlive hud.
            keys = static_cast<PortalMediaKeys*>(backends.keys.get());
            audio = static_cast<test::FakeAudioHardware*>(backends.audio.get());
            // A single default device at half volume, unmuted: the starting level for the step
            // checked later.
            audio->devices[1] = {0.5f, false};
            audio->defaultDevice = 1;
            hud = std::make_unique<SystemHUD>(
                queue, prefs, std::move(backends),
                [this](HUDKind kind, double level, bool muted) { shown.emplace_back(kind, level, muted); },
                [] { return std::optional<quint32>(); });
        }
    };

private slots:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs the private session bus");
        // QtDBus must know both types before the portal object is exported, or it could not match
        // BindShortcuts to an incoming call or marshal the lists.
        qDBusRegisterMetaType<FakeShortcut>();
        qDBusRegisterMetaType<QList<FakeShortcut>>();
    }

    // Nothing owns the portal's name on the private bus at this point, so the coordinator must
    // keep waiting and point the user to binding commands instead.
    void noPortalNoKeys() {
        Rig rig;
        rig.hud->start();
        QVERIFY(!rig.hud->keys().isInstalled());
        QVERIFY(rig.hud->isWaitingForKeys());
        QCOMPARE(rig.hud->keyRoute(), SystemHUD::KeyRoute::portal);
        QCOMPARE(rig.hud->keysNotice(), KeysNotice::bindCommands);
    }

    void shortcutsBoundAndActivated() {
        // A connection of its own gives the portal a unique name apart from the shared
        // sessionBus() connection, as a separate process would have.
        QDBusConnection portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "portal");
        QThread thread;
        FakePortal portal(portalBus);
        portal.moveToThread(&thread);
        // The session is a plain member, not a QObject child, so moving the portal does not take
        // it along.
        portal.session.moveToThread(&thread);
        thread.start();
        // Before the portal goes, also when a check fails half-way.
        const auto stop = qScopeGuard([&] {
            // A QThread must not be destroyed while still running. The guard is declared after the
            // thread and the portal, so it runs before either is destroyed.
            thread.quit();
            thread.wait();
        });
        // The object is exported before the name is claimed, so whoever sees the name finds the
        // interface ready. Exporting properties makes "version" readable.
        QVERIFY(portalBus.registerObject(
            portalPath, &portal, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        QVERIFY(portalBus.registerService(portalService));

        {
            // The inner scope destroys the coordinator and its key source while the portal's
            // thread still runs and can answer them.
            Rig rig;
            rig.hud->start();
            QVERIFY(rig.hud->keys().isInstalled());
            QVERIFY(!rig.hud->isWaitingForKeys());
            QTRY_COMPARE_WITH_TIMEOUT(rig.keys->boundShortcuts().size(), qsizetype(5), 10000);
            const QString session = portal.sessionPath();
            QCOMPARE(rig.keys->sessionHandle(), session);

            // Until the user confirms them the desktop keeps the keys and shows their changes:
            // the row says so, and the notch leaves outside changes to the desktop's display.
            QCOMPARE(rig.hud->keysNotice(), KeysNotice::awaitingConfirmation);
            // The same device change is fired twice, before and after confirmation: first nothing
            // may be shown, then exactly one level.
            rig.audio->fireDevice(1);
            QVERIFY(rig.shown.empty());
            portal.confirm();
            QTRY_COMPARE_WITH_TIMEOUT(rig.hud->keysNotice(), KeysNotice::none, 10000);
            QCOMPARE(rig.keys->triggeredShortcuts().size(), qsizetype(5));
            rig.audio->fireDevice(1);
            QCOMPARE(rig.shown.size(), size_t(1));
            // Cleared so that the count after the key press starts from zero.
            rig.shown.clear();

            QMap<QString, QString> triggers;
            for (const FakeShortcut& s : portal.bound())
                triggers[s.id] = s.properties["preferred_trigger"].toString();
            QCOMPARE(triggers, (QMap<QString, QString>{{"volume-up", "XF86AudioRaiseVolume"},
                                                       {"volume-down", "XF86AudioLowerVolume"},
                                                       {"mute", "XF86AudioMute"},
                                                       {"brightness-up", "XF86MonBrightnessUp"},
                                                       {"brightness-down", "XF86MonBrightnessDown"}}));

            // Another program's session and unknown shortcuts are not ours.
            portal.emitShortcut("Activated", portalPath + "/session/other/s", "volume-up");
            portal.emitShortcut("Activated", session, "louder");
            // Signals from one sender arrive in order, so the two foreign ones come in ahead of
            // this. The expected total is one level shown and one write, 0.5 + 1/16 = 0.5625.
            portal.emitShortcut("Activated", session, "volume-up");
            QTRY_COMPARE_WITH_TIMEOUT(rig.shown.size(), size_t(1), 10000);
            QCOMPARE(rig.audio->devices[1].volume, 0.5625f);
            QCOMPARE(rig.audio->volumeWrites.size(), size_t(1));
            // The key counts as held until Deactivated arrives, which is what empties the set.
            QCOMPARE(rig.hud->keys().swallowedDown(), std::set<MediaKeyTap::Key>{MediaKeyTap::Key::volumeUp});
            portal.emitShortcut("Deactivated", session, "volume-up");
            QTRY_VERIFY_WITH_TIMEOUT(rig.hud->keys().swallowedDown().empty(), 10000);

            portal.emitShortcut("Activated", session, "mute");
            QTRY_VERIFY_WITH_TIMEOUT(rig.audio->devices[1].muted, 10000);

            // Turning the replacement off lets the shortcuts go.
            rig.prefs.setReplaceHUD(false);
            rig.hud->update();
            // Close arrives on the portal's thread some time after update() returns, hence the
            // polling.
            QTRY_COMPARE_WITH_TIMEOUT(portal.session.closes.loadAcquire(), 1, 10000);
        }
        portalBus.unregisterService(portalService);
        // UnregisterTree also removes the session objects, whose paths lie beneath the portal's.
        portalBus.unregisterObject(portalPath, QDBusConnection::UnregisterTree);
        // This only drops the name "portal"; the connection itself closes once portalBus and the
        // portal's own copy are gone.
        QDBusConnection::disconnectFromBus("portal");
    }
};

QTEST_GUILESS_MAIN(PortalKeysTest)
#include "PortalKeysTest.moc"
