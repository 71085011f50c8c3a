// The control commands (`velmora --volume …`, `--brightness …`) against an instance on a private
// session bus: the instance here is the real D-Bus object over a coordinator with fake hardware,
// the client is the real program.
#include "app/SingleInstance.h"
#include "hud/SystemHUD.h"
#include "prefs/Prefs.h"

#include "HudFakes.h"
#include "ManualMainQueue.h"
#include "MemoryStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

using namespace velmora;
using Shown = std::tuple<HUDKind, double, bool>;

namespace {

constexpr AudioHardware::DeviceId speakers = 1;

// A running instance: the bus object and the coordinator behind it.
struct Instance {
    // Members are destroyed in reverse order, so the bus object goes before the hud its handler
    // calls, and the hud before the queue and preferences it was given.
    test::ManualMainQueue queue;
    test::MemoryStore store;
    Prefs prefs{store};
    // Not owned: the hud holds both fakes, and these pointers let a test set up and inspect them.
    test::FakeAudioHardware* audio = nullptr;
    test::FakeBrightnessControl* brightness = nullptr;
    std::vector<Shown> shown;
    std::unique_ptr<SystemHUD> hud;
    std::unique_ptr<SingleInstance> bus;

    Instance(float volume, bool muted) {
        SystemHUD::Backends backends{std::make_unique<test::FakeMediaKeySource>(),
                                     std::make_unique<test::FakeAudioHardware>(),
                                     std::make_unique<test::FakeBrightnessControl>()};
        // Taken before the backends are moved into the hud, since the unique pointers left behind
        // are null.
        audio = static_cast<test::FakeAudioHardware*>(backends.audio.get());
        brightness = static_cast<test::FakeBrightnessControl*>(backends.brightness.get());
        audio->devices[speakers] = {volume, muted};
        audio->defaultDevice = speakers;
        hud = std::make_unique<SystemHUD>(
            queue, prefs, std::move(backends),
            [this](HUDKind kind, double level, bool m) { shown.emplace_back(kind, level, m); },
            [] { return std::optional<quint32>(7); });
        // The result of handlePress is handed back to the bus object, so a press arriving over
        // D-Bus takes the same path through the coordinator as any other.
        bus = std::make_unique<SingleInstance>(
            [] {}, [this](const MediaKeyTap::Press& press) { return hud->handlePress(press); });
    }
    // The session connection is shared by the whole process and outlives the instance. Without
    // giving up the name and the object here, the next test or data row would start with them
    // still registered.
    ~Instance() {
        QDBusConnection::sessionBus().unregisterService(QString::fromLatin1(SingleInstance::serviceName));
        QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(SingleInstance::objectPath));
    }
    bool claim() { return bus->claim() == SingleInstance::Outcome::primary; }
};

// Runs the event loop until `done`, up to `ms`; false on timeout.
bool waitFor(const std::function<bool()>& done, int ms) {
    return QTest::qWaitFor(done, ms);
}

// An exit code of -1 stands for a client that did not start, did not finish in time or crashed, so
// it cannot match the 0, 1 or 2 the tests expect.
struct Result {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

class ControlCommandTest : public QObject {
    Q_OBJECT

    static QString program() { return qEnvironmentVariable("VELMORA_STAGE") + "/bin/velmora"; }

    // Runs the client while this test's event loop answers for the instance.
    static Result run(const QStringList& args) {
        QProcess p;
        p.start(program(), args);
        Result result;
        if (!p.waitForStarted(10000)) return result;
        // QProcess::waitForFinished would block this thread, and the instance that has to answer
        // the client lives on it. Both would then wait until a timeout.
        if (!waitFor([&] { return p.state() == QProcess::NotRunning; }, 30000)) return result;
        result.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        result.out = p.readAllStandardOutput();
        result.err = p.readAllStandardError();
        return result;
    }

private slots:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs the private session bus");
    }

    void pressesTheKey_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<float>("volume");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<float>("expectedVolume");
        QTest::addColumn<bool>("expectedMuted");
        QTest::addColumn<float>("expectedBrightness");
        QTest::addColumn<int>("hudKind");
        // A normal step is 1/16 and lands on a multiple of it: 0.53 lies between 8/16 and 9/16, so
        // one step up gives 0.5625, not 0.5925.
        QTest::newRow("volume up") << QStringList{"--volume", "up"} << 0.53f << false << 0.5625f << false
                                   << 0.5f << int(HUDKind::volume);
        // A fine step is 1/64, so 0.5 becomes 0.515625.
        QTest::newRow("fine step, flag first") << QStringList{"--fine", "--volume", "up"} << 0.5f << false
                                               << 0.515625f << false << 0.5f << int(HUDKind::volume);
        // One step down from 0.5 is 0.4375, and the mute is lifted by the same press. The row also
        // covers the spelling with an equals sign.
        QTest::newRow("a step down unmutes") << QStringList{"--volume=down"} << 0.5f << true << 0.4375f
                                             << false << 0.5f << int(HUDKind::volume);
        // Muting leaves the stored volume at 0.5.
        QTest::newRow("mute") << QStringList{"--volume", "mute"} << 0.5f << false << 0.5f << true << 0.5f
                              << int(HUDKind::volume);
        // 0.5 less 1/64 is 0.484375. Here --fine comes last, and the volume must not move.
        QTest::newRow("brightness fine down")
            << QStringList{"--brightness", "down", "--fine"} << 0.5f << false << 0.5f << false << 0.484375f
            << int(HUDKind::brightness);
    }
    void pressesTheKey() {
        QFETCH(QStringList, args);
        QFETCH(float, volume);
        QFETCH(bool, muted);
        QFETCH(float, expectedVolume);
        QFETCH(bool, expectedMuted);
        QFETCH(float, expectedBrightness);
        QFETCH(int, hudKind);
        Instance instance(volume, muted);
        // Claimed before the client runs; with no instance on the bus the client would try to
        // change the level itself.
        QVERIFY(instance.claim());

        const Result result = run(args);
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.err.isEmpty(), result.err.constData());
        QCOMPARE(instance.audio->devices[speakers].volume, expectedVolume);
        QCOMPARE(instance.audio->devices[speakers].muted, expectedMuted);
        QCOMPARE(*instance.brightness->level, expectedBrightness);
        QCOMPARE(instance.shown.size(), size_t(1));
        const auto [kind, level, shownMuted] = instance.shown.front();
        QCOMPARE(int(kind), hudKind);
        // The level shown must be that of the key pressed, so the expected value is picked by
        // kind.
        QCOMPARE(level, double(hudKind == int(HUDKind::volume) ? expectedVolume : expectedBrightness));
        QCOMPARE(shownMuted, expectedMuted);
    }

    // A key that changed nothing fails, saying what was missing.
    void aKeyThatDidNothingFails_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("volume, no output to set")
            << QStringList{"--volume", "up"} << QByteArray("velmora: no sound server\n");
        QTest::newRow("mute, no output to set")
            << QStringList{"--volume", "mute"} << QByteArray("velmora: no sound server\n");
        QTest::newRow("brightness, none to read")
            << QStringList{"--brightness", "up", "--fine"} << QByteArray("velmora: no backlight\n");
    }
    void aKeyThatDidNothingFails() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, message);
        Instance instance(0.5f, false);
        // The device still exists but refuses to be set, which is enough to make both volume rows
        // fail. Brightness is made unreadable by emptying its level.
        instance.audio->devices[speakers].settable = false;
        instance.brightness->level.reset();
        QVERIFY(instance.claim());
        const Result result = run(args);
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.err, message);
        // A press that failed must not show a level either.
        QVERIFY(instance.shown.empty());
    }

    // With no instance the command changes the level itself; with no sound server either (this
    // test has none) there is nothing it can do.
    void noInstanceAndNoSoundServerExitsOne() {
        // Depends on earlier tests having released the name when their instance was destroyed; one
        // left over would answer the client and hide the path tested here.
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(SingleInstance::serviceName));
        const Result result = run({"--volume", "up"});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.err, QByteArray("velmora: no sound server\n"));
    }

    // Answered by the program itself, with no instance and no bus.
    void helpAndVersion_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("printed");
        // Printed text is matched by its beginning: the usage line may go on after this, while the
        // version row spells out the whole line.
        QTest::newRow("help") << "--help" << QByteArray("usage: velmora");
        QTest::newRow("version") << "--version" << QByteArray("velmora " VELMORA_VERSION "\n");
    }
    void helpAndVersion() {
        QFETCH(QString, option);
        QFETCH(QByteArray, printed);
        // run() is not needed: no instance has to answer, so blocking this thread is fine.
        QProcess p;
        p.setProcessEnvironment(QProcessEnvironment()); // not even a session bus
        p.start(program(), {option});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(p.readAllStandardOutput().startsWith(printed), qPrintable(option));
        QCOMPARE(p.readAllStandardError(), QByteArray());
    }

    // Status 2 is for arguments that make no sense, apart from the 1 returned when a valid key
    // could do nothing.
    void badArgumentsExitTwo_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no action") << QStringList{"--volume"};
        QTest::newRow("unknown action") << QStringList{"--volume", "sideways"};
        QTest::newRow("brightness has no mute") << QStringList{"--brightness", "mute"};
        QTest::newRow("only --fine") << QStringList{"--fine"};
        QTest::newRow("two keys") << QStringList{"--volume", "up", "--brightness", "up"};
        QTest::newRow("unknown option") << QStringList{"--louder"};
        QTest::newRow("empty action") << QStringList{"--volume="};
    }
    void badArgumentsExitTwo() {
        QFETCH(QStringList, args);
        // Bad arguments fail before any instance is asked: this one must stay untouched.
        Instance instance(0.5f, false);
        QVERIFY(instance.claim());
        const Result result = run(args);
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.startsWith("usage: velmora"), result.err.constData());
        // Looks at the writes and not at the level, so that setting the same value again would be
        // caught too.
        QVERIFY(instance.audio->volumeWrites.empty());
        QVERIFY(instance.shown.empty());
    }

    // The method as a key binding calls it with gdbus or busctl; a key it does not know is an
    // error, not a press.
    void theBusMethod() {
        Instance instance(0.5f, false);
        QVERIFY(instance.claim());
        // A connection of its own, so that the call travels over the bus as it would from another
        // process.
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "client");
        const auto call = [&](const QString& key) {
            auto m = QDBusMessage::createMethodCall(SingleInstance::serviceName, SingleInstance::objectPath,
                                                    SingleInstance::interfaceName, "Press");
            m << key << false;
            // Asynchronous, because the reply is produced on this very thread: waitFor runs the
            // event loop that lets the instance handle the call.
            QDBusPendingCall pending = client.asyncCall(m, 10000);
            waitFor([&] { return pending.isFinished(); }, 10000);
            return pending.reply();
        };
        // The second argument of the call is the fine flag, false here, so 0.5 moves by a whole
        // 1/16 to 0.5625.
        const QDBusMessage handled = call("volume-up");
        QCOMPARE(handled.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(handled.arguments().value(0).toBool(), true);
        QCOMPARE(instance.audio->devices[speakers].volume, 0.5625f);

        const QDBusMessage unknown = call("louder");
        QCOMPARE(unknown.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(unknown.errorName(), QString("org.freedesktop.DBus.Error.InvalidArgs"));
        // Still the one write from the first call: the unknown key reached no device.
        QCOMPARE(instance.audio->volumeWrites.size(), size_t(1));
        QDBusConnection::disconnectFromBus("client");
    }

    // A held key bound to the command: 50 presses at once are each applied once, as they come,
    // and every caller gets its answer.
    void aFloodIsAbsorbed() {
        Instance instance(0.0f, false);
        QVERIFY(instance.claim());
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "flood");
        std::vector<QDBusPendingCall> calls;
        // All calls are sent before the event loop runs again, so they pile up in front of the
        // instance.
        for (int i = 0; i < 50; ++i) {
            auto m = QDBusMessage::createMethodCall(SingleInstance::serviceName, SingleInstance::objectPath,
                                                    SingleInstance::interfaceName, "Press");
            m << QString("volume-up") << true;
            calls.push_back(client.asyncCall(m, 20000));
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(calls.begin(), calls.end(), [](auto& c) { return c.isFinished(); }), 20000);
        for (auto& c : calls)
            QCOMPARE(c.reply().type(), QDBusMessage::ReplyMessage);
        // One write per press shows that none was dropped, merged or repeated.
        QCOMPARE(instance.audio->volumeWrites.size(), size_t(50));
        // With fine steps of 1/64, fifty presses from 0 reach 0.78125. That stays below full
        // volume, so no press is swallowed by the upper limit and the sum is a true count.
        QCOMPARE(instance.audio->devices[speakers].volume, 50 * SystemHUD::fineStep);
        QCOMPARE(instance.shown.size(), size_t(50));
        QDBusConnection::disconnectFromBus("flood");
    }
};

QTEST_GUILESS_MAIN(ControlCommandTest)
#include "ControlCommandTest.moc"
