// Plasma's and Xfce's key handlers moved aside and back, through their real bus clients against
// small stand-ins of kglobalaccel and xfconfd on a private session bus: every value comes back
// exactly (also one that was never set), the handlers' other shortcuts stay, a take-over cut short
// is undone at start, and the coordinator tells and does the rest.
#include "hud/KdeKeys.h"
#include "hud/SystemHUD.h"
#include "hud/XfceKeys.h"
#include "platform/linux/desktop/KGlobalAccelBus.h"
#include "platform/linux/desktop/XfconfBus.h"
#include "prefs/Prefs.h"

#include "HudFakes.h"
#include "ManualMainQueue.h"
#include "MemoryStore.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMutex>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

using namespace velmora;

namespace {

// Qt's key codes, as kglobalaccel stores them.
constexpr int volumeUp = 0x01000072;
constexpr int volumeDown = 0x01000070;
constexpr int volumeMute = 0x01000071;
constexpr int brightnessUp = 0x010000b2;
constexpr int brightnessDown = 0x010000b3;
constexpr int shift = 0x02000000;
constexpr int meta = 0x10000000;

// kglobalaccel's methods with plain integer keys. The component's action list comes back in the
// four-string form the real service uses.
class FakeGlobalAccel : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.KGlobalAccel")
public:
    QMap<QString, QList<int>> keysOf(const QString& component) {
        QMutexLocker lock(&mutex);
        return shortcuts.value(component);
    }
    QMutex mutex;
    QMap<QString, QMap<QString, QList<int>>> shortcuts; // component → action → keys
public slots:
    QList<int> shortcut(const QStringList& action) {
        QMutexLocker lock(&mutex);
        return shortcuts.value(action.value(0)).value(action.value(1));
    }
    void setForeignShortcut(const QStringList& action, const QList<int>& keys) {
        QMutexLocker lock(&mutex);
        if (shortcuts.value(action.value(0)).contains(action.value(1)))
            shortcuts[action.value(0)][action.value(1)] = keys;
    }
    QList<QStringList> allActionsForComponent(const QStringList& component) {
        QMutexLocker lock(&mutex);
        QList<QStringList> list;
        for (const QString& action : shortcuts.value(component.value(0)).keys())
            list << QStringList{component.value(0), action, "Friendly", action};
        return list;
    }
};

// xfconfd's methods, over channels of properties in memory.
class FakeXfconf : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.xfce.Xfconf")
public:
    QMap<QString, QVariantMap> channelsNow() {
        QMutexLocker lock(&mutex);
        return store;
    }
    QMutex mutex;
    QMap<QString, QVariantMap> store; // channel → property → value
public slots:
    QStringList ListChannels() {
        QMutexLocker lock(&mutex);
        return store.keys();
    }
    QVariantMap GetAllProperties(const QString& channel, const QString& base) {
        QMutexLocker lock(&mutex);
        QVariantMap found;
        const QVariantMap all = store.value(channel);
        for (auto it = all.begin(); it != all.end(); ++it)
            if (it.key().startsWith(base))
                found.insert(it.key(), QVariant::fromValue(QDBusVariant(it.value())));
        return found;
    }
    QDBusVariant GetProperty(const QString& channel, const QString& property) {
        QMutexLocker lock(&mutex);
        if (!store.value(channel).contains(property)) {
            sendErrorReply("org.xfce.Xfconf.Error.PropertyNotFound", "no such property");
            return {};
        }
        return QDBusVariant(store[channel][property]);
    }
    void SetProperty(const QString& channel, const QString& property, const QDBusVariant& value) {
        QMutexLocker lock(&mutex);
        store[channel][property] = value.variant();
    }
    void ResetProperty(const QString& channel, const QString& property, bool) {
        QMutexLocker lock(&mutex);
        store[channel].remove(property);
    }
};

// A stand-in served from a thread of its own (the clients block on their calls), under `service`.
template <typename Fake> struct Served {
    QDBusConnection bus;
    QThread thread;
    Fake fake;
    QString service;
    Served(const QString& name, const QString& service, const QString& path)
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)), service(service) {
        fake.moveToThread(&thread);
        thread.start();
        bus.registerObject(path, &fake, QDBusConnection::ExportAllSlots);
        bus.registerService(service);
    }
    ~Served() {
        bus.unregisterService(service);
        thread.quit();
        thread.wait();
        QDBusConnection::disconnectFromBus(bus.name());
    }
};

} // namespace

class DesktopTakeOverTest : public QObject {
    Q_OBJECT

    // Plasma 5.27's volume applet and power management as a user has them: one key of their own.
    static void plasma(FakeGlobalAccel& accel) {
        accel.shortcuts["kmix"] = {{"increase_volume", {volumeUp}},
                                   {"decrease_volume", {volumeDown}},
                                   {"mute", {volumeMute}},
                                   {"increase_volume_small", {shift | volumeUp}},
                                   {"decrease_volume_small", {shift | volumeDown}},
                                   {"mic_mute", {meta | volumeMute}}};
        accel.shortcuts["org_kde_powerdevil"] = {{"Increase Screen Brightness", {brightnessUp, meta | 'B'}},
                                                 {"Decrease Screen Brightness", {brightnessDown}}};
    }

    // Xfce's default panel with the PulseAudio plugin (one switch left unset) and a power manager
    // whose settings exist.
    static void xfce(FakeXfconf& xfconf) {
        xfconf.store["xfce4-panel"] = {{"/plugins/plugin-3", "clock"},
                                       {"/plugins/plugin-8", "pulseaudio"},
                                       {"/plugins/plugin-8/enable-keyboard-shortcuts", true},
                                       {"/plugins/plugin-8/volume-step", 6u}};
        xfconf.store["xfce4-power-manager"] = {{"/xfce4-power-manager/handle-brightness-keys", true},
                                               {"/xfce4-power-manager/brightness-step-count", 10u}};
    }

    static SystemHUD::Backends coordinatorBackends(XfconfBus& bus) {
        return {std::make_unique<test::FakeMediaKeySource>(), std::make_unique<test::FakeAudioHardware>(),
                std::make_unique<test::FakeBrightnessControl>(), SystemHUD::KeyRoute::grabs,
                [&bus](KeyValueStore& saved) -> std::unique_ptr<DesktopKeys> {
                    return std::make_unique<XfceKeys>(bus, saved);
                }};
    }

private slots:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs the private session bus");
        qDBusRegisterMetaType<QList<QStringList>>();
    }

    void plasmaShortcutsMoveAsideAndComeBack() {
        Served<FakeGlobalAccel> served("accel", "org.kde.kglobalaccel", "/kglobalaccel");
        plasma(served.fake);
        const auto volumeBefore = served.fake.keysOf("kmix");
        const auto brightnessBefore = served.fake.keysOf("org_kde_powerdevil");
        KGlobalAccelBus bus(QDBusConnection::sessionBus());
        test::MemoryStore store;
        KdeKeys kde(bus, store);
        QCOMPARE(kde.handlerActions().size(), size_t(7)); // no small brightness steps in this Plasma
        QVERIFY(kde.holdsKeys());

        QVERIFY(kde.releaseKeys());
        QVERIFY(!kde.holdsKeys());
        const auto volumeTaken = served.fake.keysOf("kmix");
        for (const char* action :
             {"increase_volume", "decrease_volume", "mute", "increase_volume_small", "decrease_volume_small"})
            QVERIFY2(volumeTaken[action].isEmpty(), action);
        QCOMPARE(volumeTaken["mic_mute"], QList<int>{meta | volumeMute}); // Plasma's own stays
        QVERIFY(served.fake.keysOf("org_kde_powerdevil")["Increase Screen Brightness"].isEmpty());

        // Cut short after saving: the next start gives everything back.
        store.setValue("kdeKeys/state", "saving");
        KdeKeys next(bus, store);
        next.recover();
        QCOMPARE(served.fake.keysOf("kmix"), volumeBefore);
        QCOMPARE(served.fake.keysOf("org_kde_powerdevil"), brightnessBefore);
        QVERIFY(next.holdsKeys());
        next.giveBack(); // nothing left to give
        QCOMPARE(served.fake.keysOf("kmix"), volumeBefore);
    }

    void xfceHandlersSwitchOffAndBack() {
        Served<FakeXfconf> served("xfconf", "org.xfce.Xfconf", "/org/xfce/Xfconf");
        xfce(served.fake);
        const auto before = served.fake.channelsNow();
        XfconfBus bus(QDBusConnection::sessionBus());
        test::MemoryStore store;
        XfceKeys keys(bus, store);
        QCOMPARE(keys.handlerProperties().size(), size_t(4));
        QVERIFY(keys.holdsKeys());

        QVERIFY(keys.releaseKeys());
        QVERIFY(!keys.holdsKeys());
        const auto taken = served.fake.channelsNow();
        for (const char* property :
             {"/plugins/plugin-8/enable-keyboard-shortcuts", "/plugins/plugin-8/show-notifications"})
            QCOMPARE(taken["xfce4-panel"][property], QVariant(false));
        QCOMPARE(taken["xfce4-panel"]["/plugins/plugin-8/volume-step"], QVariant(6u));
        QCOMPARE(taken["xfce4-power-manager"]["/xfce4-power-manager/handle-brightness-keys"],
                 QVariant(false));
        QCOMPARE(taken["xfce4-power-manager"]["/xfce4-power-manager/show-brightness-popup"], QVariant(false));

        keys.giveBack();
        QCOMPARE(served.fake.channelsNow(), before); // the unset ones unset again
        QVERIFY(keys.holdsKeys());

        // Xfce without the plugin and the power manager: nothing holds the keys, nothing to take.
        {
            QMutexLocker lock(&served.fake.mutex);
            served.fake.store.clear();
        }
        QVERIFY(!keys.holdsKeys());
        QVERIFY(!keys.releaseKeys());
        QVERIFY(store.values.isEmpty());
    }

    // The coordinator on Xfce X11: while the plugin holds the keys the row offers "Use Velmora" and
    // the notch leaves volume changes to the plugin's notification; after it, the keys are grabbed.
    void theCoordinatorOnXfce() {
        Served<FakeXfconf> served("xfconf2", "org.xfce.Xfconf", "/org/xfce/Xfconf");
        xfce(served.fake);
        XfconfBus bus(QDBusConnection::sessionBus());
        test::ManualMainQueue queue;
        test::MemoryStore store;
        Prefs prefs(store);
        std::vector<HUDKind> shown;
        SystemHUD::Backends backends = coordinatorBackends(bus);
        auto* keys = static_cast<test::FakeMediaKeySource*>(backends.keys.get());
        auto* audio = static_cast<test::FakeAudioHardware*>(backends.audio.get());
        audio->devices[1] = {};
        audio->defaultDevice = 1;
        keys->creatable = false; // the plugin's grabs
        SystemHUD hud(queue, prefs, std::move(backends),
                      [&](HUDKind kind, double, bool) { shown.push_back(kind); }, {});
        hud.start();
        QCOMPARE(hud.keysNotice(), KeysNotice::desktopHolds);
        QCOMPARE(hud.desktopHoldingKeys(), QString("Xfce"));
        audio->fireDevice(1);
        QVERIFY(shown.empty());

        QVERIFY(hud.takeOverDesktopKeys());
        keys->creatable = true; // the plugin let its grabs go
        queue.advance(1.0);
        QVERIFY(keys->installed());
        QCOMPARE(hud.keysNotice(), KeysNotice::none);
        audio->fireDevice(1);
        QCOMPARE(shown.size(), size_t(1));

        // Quit: Velmora's grabs go with it, so the plugin gets its keys back until the next start,
        // which takes them over again.
        const auto pluginKeys = [&] {
            return served.fake.channelsNow()["xfce4-panel"]["/plugins/plugin-8/enable-keyboard-shortcuts"];
        };
        hud.lendKeysBack();
        QCOMPARE(pluginKeys(), QVariant(true));
        QVERIFY(!keys->installed());
        {
            SystemHUD next(queue, prefs, coordinatorBackends(bus), {}, {});
            next.start();
            QCOMPARE(pluginKeys(), QVariant(false));
            queue.advance(1.0);
            QCOMPARE(next.keysNotice(), KeysNotice::none);
            next.lendKeysBack();
        }
        SystemHUD afterThat(queue, prefs, coordinatorBackends(bus), {}, {});
        prefs.setReplaceHUD(false); // turned off meanwhile: the keys stay with the plugin
        afterThat.start();
        QCOMPARE(pluginKeys(), QVariant(true));
    }
};

QTEST_GUILESS_MAIN(DesktopTakeOverTest)
#include "DesktopTakeOverTest.moc"
