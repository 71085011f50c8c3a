// Keys moved to Velmora never go dead: with no instance on the bus (never started, quit, or killed)
// the control command changes the level itself on the real sound server and asks the desktop's own
// display to show it, here a stand-in for GNOME Shell's OSD or a notification server on the
// private session bus. The exit status tells whether anything changed.
#include "PulseTools.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace velmora::test;

namespace {

const QString sink = QStringLiteral("nullsink");

// What a desktop display was asked to show: (method, level in percent, icon).
struct Shown {
    QString method;
    int percent = -1;
    QString icon;
};

class FakeShell : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell")
public:
    QList<Shown> shown;
    bool refuses = false; // as GNOME Shell 41+ answers a caller that is not its settings daemon
public slots:
    void ShowOSD(const QVariantMap& params) {
        if (refuses) {
            sendErrorReply(QDBusError::AccessDenied, "Only the settings daemon may ask");
            return;
        }
        shown.push_back({"ShowOSD", qRound(params.value("level", -0.01).toDouble() * 100),
                         params.value("icon").toString()});
    }
};

class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<Shown> shown;
public slots:
    uint Notify(const QString&, uint, const QString& icon, const QString&, const QString&, const QStringList&,
                const QVariantMap& hints, int) {
        shown.push_back({"Notify", hints.value("value", -1).toInt(), icon});
        return 1;
    }
};

struct Result {
    int exitCode = -1;
    QByteArray err;
};

} // namespace

class KeysWithoutInstanceTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;

    static QString program() { return qEnvironmentVariable("VELMORA_STAGE") + "/bin/velmora"; }
    static bool instanceRuns() {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered("org.velmora.Velmora");
    }

    // Runs a control command while this test's event loop answers for the desktop's display.
    static Result run(const QStringList& args,
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program(), args);
        Result result;
        if (!p.waitForStarted(10000)) return result;
        if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000)) return result;
        result.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        result.err = p.readAllStandardError();
        return result;
    }

    // The desktop's display (a GNOME Shell) stays for the whole test; it is taken off the bus at the end.
    template <typename Display> struct OnTheBus {
        Display display;
        QString name;
        OnTheBus(const QString& service, const QString& path) : name(service) {
            QDBusConnection::sessionBus().registerObject(path, &display, QDBusConnection::ExportAllSlots);
            QDBusConnection::sessionBus().registerService(service);
        }
        ~OnTheBus() { QDBusConnection::sessionBus().unregisterService(name); }
    };

private slots:
    void initTestCase() {
        QVERIFY(m_config.isValid());
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs the private session bus");
        QVERIFY(!instanceRuns());
    }
    void init() {
        pactl({"set-default-sink", sink});
        pactl({"set-sink-volume", sink, "50%"});
        pactl({"set-sink-mute", sink, "0"});
    }

    // With no instance: the sink steps as the instance would step it, and whichever display the
    // desktop has shows the new level.
    void theCommandChangesTheLevelItself() {
        {
            OnTheBus<FakeShell> shell("org.gnome.Shell", "/org/gnome/Shell");
            const Result up = run({"--volume", "up"});
            QCOMPARE(up.exitCode, 0);
            QVERIFY2(up.err.isEmpty(), up.err.constData());
            QCOMPARE(sinkPercents(sink), QList<int>({56, 56}));
            QCOMPARE(shell.display.shown.size(), 1);
            QCOMPARE(shell.display.shown[0].percent, 56);
            QCOMPARE(shell.display.shown[0].icon, QString("audio-volume-medium-symbolic"));

            QCOMPARE(run({"--volume", "mute"}).exitCode, 0);
            QCOMPARE(sinkMuted(sink), true);
            QCOMPARE(shell.display.shown.size(), 2);
            QCOMPARE(shell.display.shown[1].icon, QString("audio-volume-muted-symbolic"));
        }
        // No shell: a notification with the level as its value (Xfce's notifyd draws a bar).
        OnTheBus<FakeNotifications> notifications("org.freedesktop.Notifications",
                                                  "/org/freedesktop/Notifications");
        QCOMPARE(run({"--volume", "down", "--fine"}).exitCode, 0);
        QCOMPARE(sinkMuted(sink), false); // a step unmutes
        QCOMPARE(sinkPercents(sink), QList<int>({55, 55}));
        QCOMPARE(notifications.display.shown.size(), 1);
        QCOMPARE(notifications.display.shown[0].percent, 55);

        // A shell that keeps its OSD to its own daemon (GNOME 41+): the notification shows instead.
        OnTheBus<FakeShell> strictShell("org.gnome.Shell", "/org/gnome/Shell");
        strictShell.display.refuses = true;
        QCOMPARE(run({"--volume", "up"}).exitCode, 0);
        QCOMPARE(sinkPercents(sink), QList<int>({63, 63})); // 0.625: snapped to sixteenths, one up
        QCOMPARE(notifications.display.shown.size(), 2);
        QCOMPARE(notifications.display.shown[1].percent, 63);
    }

    // Quit (a termination signal) and kill -9 leave the keys working: the command finds no
    // instance and does the step itself.
    void theKeysOutliveTheInstance_data() {
        QTest::addColumn<int>("signo");
        QTest::newRow("quit") << SIGTERM;
        QTest::newRow("kill -9") << SIGKILL;
    }
    void theKeysOutliveTheInstance() {
        QFETCH(int, signo);
        OnTheBus<FakeShell> shell("org.gnome.Shell", "/org/gnome/Shell");
        QProcess app;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", m_config.path());
        env.insert("QT_LOGGING_RULES", "app.debug=true");
        app.setProcessEnvironment(env);
        app.start(program(), {});
        QVERIFY2(app.waitForStarted(5000), qPrintable(app.errorString()));
        QByteArray log;
        QTRY_VERIFY_WITH_TIMEOUT((log += app.readAllStandardError()).contains("launched"), 20000);

        // The instance steps the level and shows it in its notch, not through the desktop. Until
        // it has heard from the sound server it answers that there is none.
        Result first = run({"--volume", "up"});
        for (int i = 0; i < 50 && first.err == "velmora: no sound server\n"; ++i) {
            QTest::qWait(200);
            first = run({"--volume", "up"});
        }
        QVERIFY2(first.exitCode == 0, first.err.constData());
        QCOMPARE(sinkPercents(sink), QList<int>({56, 56}));
        QVERIFY(shell.display.shown.isEmpty());

        ::kill(pid_t(app.processId()), signo);
        QVERIFY(app.waitForFinished(15000));
        QTRY_VERIFY_WITH_TIMEOUT(!instanceRuns(), 5000);

        const Result up = run({"--volume", "up"});
        QCOMPARE(up.exitCode, 0);
        QCOMPARE(sinkPercents(sink), QList<int>({63, 63})); // 0.625
        QCOMPARE(shell.display.shown.size(), 1);
        QCOMPARE(shell.display.shown[0].percent, 63);
    }

    // Nothing to change: exit 1 and one line saying why.
    void nothingToChangeFails() {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_SERVER", "unix:" + m_config.filePath("no-such-server"));
        const Result volume = run({"--volume", "up"}, env);
        QCOMPARE(volume.exitCode, 1);
        QCOMPARE(volume.err, QByteArray("velmora: no sound server\n"));

        if (!QDir("/sys/class/backlight").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
            QSKIP("this machine has a backlight");
        const Result brightness = run({"--brightness", "up"});
        QCOMPARE(brightness.exitCode, 1);
        QCOMPARE(brightness.err, QByteArray("velmora: no backlight\n"));
    }
};

QTEST_GUILESS_MAIN(KeysWithoutInstanceTest)
#include "KeysWithoutInstanceTest.moc"
