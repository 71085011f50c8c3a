// The real program under a private X server and session bus: termination signals, the single
// instance, and the missing display.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Launches the staged program as a child process and judges it from outside, by its exit status,
// its stderr text and whether its name is owned on the session bus. Tests that need a running
// instance go through startPrimary(), which builds on start(). All launches share one temporary
// config directory and one bus, so a test has to end its instance before the next begins.
class LifecycleTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;

    QString program() const { return qEnvironmentVariable("VELMORA_STAGE") + "/bin/velmora"; }

    void start(QProcess& p, QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
        env.insert("XDG_CONFIG_HOME", m_config.path());
        env.insert("QT_LOGGING_RULES", "app.debug=true");
        p.setProcessEnvironment(env);
        p.start(program(), {});
        QVERIFY2(p.waitForStarted(5000), qPrintable(p.errorString()));
    }

    static bool nameOwned() {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered("org.velmora.Velmora");
    }

    void startPrimary(QProcess& p) {
        start(p);
        QTRY_VERIFY_WITH_TIMEOUT(nameOwned(), 15000);
        QByteArray err;
        // Each read drains the buffer, so the pieces are joined across polls; "launched" still
        // matches when it arrives split in two.
        QTRY_VERIFY_WITH_TIMEOUT((err += p.readAllStandardError()).contains("launched"), 15000);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_config.isValid());
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs the private session bus");
        QVERIFY(!nameOwned());
    }

    void terminationSignalExitsZero_data() {
        QTest::addColumn<int>("signo");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void terminationSignalExitsZero() {
        QFETCH(int, signo);
        QProcess p;
        startPrimary(p);
        ::kill(pid_t(p.processId()), signo);
        QVERIFY(p.waitForFinished(15000));
        // Checked before the exit code, which means something only after a normal exit: a process
        // killed by the signal itself reports CrashExit.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!nameOwned(), 5000);
    }

    void secondLaunchReopensTheFirst() {
        QProcess first;
        startPrimary(first);

        QProcess second;
        start(second);
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QByteArray err;
        // startPrimary() already consumed the earlier output, so this looks only at what the first
        // instance logged afterwards.
        QTRY_VERIFY_WITH_TIMEOUT((err += first.readAllStandardError()).contains("reopen"), 5000);
        QCOMPARE(first.state(), QProcess::Running);

        ::kill(pid_t(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(15000));
        QCOMPARE(first.exitCode(), 0);
    }

    void missingDisplayIsAClearFailure() {
        auto env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        // An inherited platform choice such as "offscreen" would let Qt start without any display.
        env.remove("QT_QPA_PLATFORM");
        QProcess p;
        start(p, env);
        QVERIFY(p.waitForFinished(15000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY(p.exitCode() != 0);
        QVERIFY(p.readAllStandardError().contains("DISPLAY is not set"));
        QVERIFY(!nameOwned());
    }
};

QTEST_GUILESS_MAIN(LifecycleTest)
#include "LifecycleTest.moc"
