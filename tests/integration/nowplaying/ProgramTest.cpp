// The whole program with a test adapter in its bundle: the adapter ends with Velmora on a
// termination signal, and an adapter orphaned by a killed Velmora is ended by the next launch,
// found through the runtime directory (or, once, through a settings file of an earlier version).
#include "ProcessTools.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace velmora::test;

class ProgramTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_prefix; // bin/velmora, share/velmora/mediaremote-adapter.pl, lib/velmora/…
    QTemporaryDir m_config;
    QTemporaryDir m_runtime;
    QTemporaryDir m_state;

    QString settingsFile() const { return m_config.path() + "/velmora/velmora.conf"; }
    QString runtimeFile() const { return m_runtime.path() + "/velmora/runtime.ini"; }
    static QByteArray contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString framework() const { return m_prefix.path() + "/lib/velmora/MediaRemoteAdapter.framework"; }

    void start(QProcess& p) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", m_config.path());
        env.insert("XDG_RUNTIME_DIR", m_runtime.path());
        env.insert("XDG_STATE_HOME", m_state.path());
        env.insert("QT_LOGGING_RULES", "app.debug=true");
        p.setProcessEnvironment(env);
        p.start(m_prefix.path() + "/bin/velmora", {});
        QVERIFY2(p.waitForStarted(5000), qPrintable(p.errorString()));
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += p.readAllStandardError()).contains("launched"), 15000);
    }

    // The stream adapter that the running Velmora started, once it has started.
    qint64 awaitAdapter(int runsBefore) {
        if (!QTest::qWaitFor([&] { return streamPids(framework()).size() > runsBefore; }, 10000)) return -1;
        return streamPids(framework()).last();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_prefix.isValid() && m_config.isValid() && m_runtime.isValid() && m_state.isValid());
        const QString prefix = m_prefix.path();
        QVERIFY(QDir().mkpath(prefix + "/bin") && QDir().mkpath(prefix + "/share/velmora") &&
                QDir().mkpath(framework()));
        QVERIFY(QFile::copy(qEnvironmentVariable("VELMORA_STAGE") + "/bin/velmora", prefix + "/bin/velmora"));
        QVERIFY(QFile::copy(qEnvironmentVariable("VELMORA_STAGE") + "/lib/velmora/velmora-application.so",
                            prefix + "/lib/velmora/velmora-application.so"));
        QVERIFY(QFile::copy(testAdapterScript(), prefix + "/share/velmora/mediaremote-adapter.pl"));
    }

    void terminationSignalEndsTheAdapter_data() {
        QTest::addColumn<int>("signo");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void terminationSignalEndsTheAdapter() {
        QFETCH(int, signo);
        QProcess velmora;
        const int runs = int(streamPids(framework()).size());
        start(velmora);
        const qint64 adapter = awaitAdapter(runs);
        QVERIFY(adapter > 0);
        ::kill(pid_t(velmora.processId()), signo);
        QVERIFY(velmora.waitForFinished(15000));
        QCOMPARE(velmora.exitStatus(), QProcess::NormalExit);
        QCOMPARE(velmora.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(processGone(adapter), 5000);
    }

    // Starts Velmora and kills it, leaving its adapter (the run after `runs`) behind; the
    // adapter's process id is in the runtime directory, not in the user's settings.
    void orphanAnAdapter(int runs, qint64& orphan) {
        QProcess first;
        start(first);
        orphan = awaitAdapter(runs);
        QVERIFY(orphan > 0);
        QTRY_VERIFY(contents(runtimeFile()).contains("streamHelperPID=" + QByteArray::number(orphan)));
        QVERIFY(!contents(settingsFile()).contains("streamHelperPID"));
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(15000));
        QTest::qWait(300);
        QVERIFY(!processGone(orphan));
    }

    void nextLaunchEndsAnOrphanedAdapter() {
        const int runs = int(streamPids(framework()).size());
        qint64 orphan = 0;
        orphanAnAdapter(runs, orphan);
        if (QTest::currentTestFailed()) return;

        QProcess second;
        start(second);
        QTRY_VERIFY_WITH_TIMEOUT(processGone(orphan), 5000);
        const qint64 adapter = awaitAdapter(runs + 1);
        QVERIFY(adapter > 0 && adapter != orphan);
        ::kill(pid_t(second.processId()), SIGTERM);
        QVERIFY(second.waitForFinished(15000));
        QTRY_VERIFY_WITH_TIMEOUT(processGone(adapter), 5000);
        QVERIFY(!contents(runtimeFile()).contains("streamHelperPID"));
    }

    // An earlier version kept the process id in the settings file: it is used once and removed,
    // and every other byte of the file stays.
    void orphanNamedInAnOlderSettingsFileIsEnded() {
        qint64 orphan = 0;
        orphanAnAdapter(int(streamPids(framework()).size()), orphan);
        if (QTest::currentTestFailed()) return;
        QVERIFY(QFile::remove(runtimeFile()));
        const QByteArray mine = "; mine\n[General]\nhasLaunchedBefore=true\nglow=false\n";
        QFile conf(settingsFile());
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(mine + "streamHelperPID=" + QByteArray::number(orphan) + "\n");
        conf.close();

        QProcess second;
        start(second);
        QTRY_VERIFY_WITH_TIMEOUT(processGone(orphan), 5000);
        QCOMPARE(contents(settingsFile()), mine);
        ::kill(pid_t(second.processId()), SIGTERM);
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(contents(settingsFile()), mine);
    }
};

QTEST_GUILESS_MAIN(ProgramTest)
#include "ProgramTest.moc"
