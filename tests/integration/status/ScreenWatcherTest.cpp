// The PipeWire screen watcher against a private PipeWire daemon with no session manager: test
// sources and consumers are GStreamer pipelines, linked by the test with pw-link, as a session
// manager would link a screen-sharing program to the portal's stream.
#include "platform/DeferredScreenWatcher.h"
#include "platform/QtMainQueue.h"
#include "platform/linux/kernel/LinuxCameraDevices.h"
#include "platform/linux/media/PipeWireScreenWatcher.h"
#include "status/StatusMonitor.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace velmora;

namespace {

// How long the watcher may take to see a change in the graph, and the monitor to show the
// watcher's answer (one poll: 2 s, up to 0.5 s late). Both are deadlines, not waits: a loaded
// machine may take several times as long as an idle one.
constexpr int graphTimeout = 15000;
constexpr int onePoll = 12000;

// A GStreamer pipeline of ours, ended with the test.
class Pipeline {
public:
    Pipeline(const QStringList& elements, const QProcessEnvironment& env) {
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A pipeline that crashes must end, not wait for a debugger with its node still in the graph.
        m_process.start("gst-launch-1.0", QStringList{"-q", "--gst-disable-segtrap"} + elements);
    }
    ~Pipeline() { stop(); }
    bool isRunning() { return m_process.waitForStarted() && m_process.state() == QProcess::Running; }
    void stop() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

// A live video source published on PipeWire with the given node properties.
std::unique_ptr<Pipeline> source(const QString& properties,
                                 const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    return std::make_unique<Pipeline>(
        QStringList{"videotestsrc", "is-live=true", "!", "video/x-raw,width=64,height=48,framerate=10/1", "!",
                    "pipewiresink", "mode=provide", "stream-properties=props," + properties},
        env);
}

// A program that streams video from PipeWire, once something links it.
std::unique_ptr<Pipeline> consumer(const QString& nodeName) {
    return std::make_unique<Pipeline>(
        QStringList{"pipewiresrc", "stream-properties=props,node.name=" + nodeName, "!", "fakesink"},
        QProcessEnvironment::systemEnvironment());
}

// A node's first port in that direction, as pw-link names it; the names of the ports depend on the
// PipeWire release (out_0 and in_0 on 0.3, capture_1 and input_1 on 1.4).
QString firstPort(const QString& node, const QString& direction) {
    QProcess list;
    list.start("pw-link", {direction});
    list.waitForFinished();
    for (const QByteArray& line : list.readAllStandardOutput().split('\n'))
        if (line.startsWith((node + ':').toUtf8())) return QString::fromUtf8(line);
    return {};
}
// Links the two nodes' first ports, as soon as both exist.
bool link(const QString& output, const QString& input) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString out = firstPort(output, "--output"), in = firstPort(input, "--input");
        if (!out.isEmpty() && !in.isEmpty() && QProcess::execute("pw-link", {out, in}) == 0) return true;
        QTest::qWait(50);
    }
    return false;
}

// The environment of a daemon of the test's own, and of the programs that use it.
QProcessEnvironment daemonEnvironment(const QString& runtime) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PIPEWIRE_RUNTIME_DIR", runtime);
    env.insert("XDG_RUNTIME_DIR", runtime);
    return env;
}

// A PipeWire daemon of the test's own, on the socket folder that `env` names.
bool startDaemon(QProcess& daemon, const QProcessEnvironment& env) {
    daemon.setProcessEnvironment(env);
    daemon.setStandardOutputFile(QProcess::nullDevice());
    daemon.setStandardErrorFile(QProcess::nullDevice());
    daemon.start("pipewire", {});
    return daemon.waitForStarted();
}

// The watcher, and the status monitor polling it on the real event loop.
struct Watched {
    Watched() : watcher(PipeWireScreenWatcher::create()) {
        if (watcher) {
            monitor = std::make_unique<StatusMonitor>(queue, cameras, *watcher);
            monitor->setScreenMonitoring(true);
        }
    }
    QtMainQueue queue;
    QTemporaryDir noDevices;
    LinuxCameraDevices cameras{noDevices.path()};
    std::unique_ptr<PipeWireScreenWatcher> watcher;
    std::unique_ptr<StatusMonitor> monitor;
};

} // namespace

class ScreenWatcherTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("PIPEWIRE_RUNTIME_DIR"), "needs the pipewire service");
    }

    void aVideoSourceCountsWhileAConsumerStreamsFromIt_data() {
        QTest::addColumn<QString>("properties");
        QTest::addColumn<bool>("counts");
        QTest::newRow("video source") << "media.class=Video/Source" << true;
        QTest::newRow("output video stream") << "media.name=recorder" << true; // PipeWire's default class
        QTest::newRow("camera role") << "media.class=Video/Source,media.role=Camera" << false;
        QTest::newRow("V4L2 device") << "media.class=Video/Source,device.api=v4l2,api.v4l2.path=/dev/video0"
                                     << false;
        QTest::newRow("libcamera device") << "media.class=Video/Source,device.api=libcamera" << false;
    }
    void aVideoSourceCountsWhileAConsumerStreamsFromIt() {
        QFETCH(QString, properties);
        QFETCH(bool, counts);
        Watched w;
        QVERIFY(w.watcher && w.watcher->isConnected());
        const QString name = QString("src-%1").arg(QTest::currentDataTag()).replace(' ', '-');
        auto src = source(properties + ",node.name=" + name);
        QVERIFY(src->isRunning());

        // Published, but nobody watches it yet.
        auto viewer = consumer(name + "-viewer");
        QVERIFY(viewer->isRunning());
        QTest::qWait(300);
        QVERIFY(!w.watcher->isScreenWatcherPresent());

        QVERIFY(link(name, name + "-viewer"));
        if (!counts) {
            QTest::qWait(500);
            QVERIFY2(!w.watcher->isScreenWatcherPresent(), "a camera is no screen");
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(w.watcher->isScreenWatcherPresent(), graphTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(w.monitor->isScreenShared(), onePoll);

        viewer->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!w.watcher->isScreenWatcherPresent(), graphTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!w.monitor->isScreenShared(), onePoll);
    }

    void aSourceThatNamesItselfAScreenCountsWhileItExists() {
        Watched w;
        QVERIFY(w.watcher);
        auto src = source("media.class=Video/Source,media.role=Screen,node.name=portal-screen");
        QVERIFY(src->isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(w.watcher->isScreenWatcherPresent(), graphTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(w.monitor->isScreenShared(), onePoll);

        src->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!w.watcher->isScreenWatcherPresent(), graphTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!w.monitor->isScreenShared(), onePoll);
    }

    void followsADaemonThatStartsLateDiesAndComesBack() {
        // A daemon of this test's own, so that it can be killed; the watcher starts before it.
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        const QProcessEnvironment env = daemonEnvironment(runtime.path());
        const QByteArray shared = qgetenv("PIPEWIRE_RUNTIME_DIR");
        qputenv("PIPEWIRE_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        Watched w;
        qputenv("PIPEWIRE_RUNTIME_DIR", shared);
        QVERIFY(w.watcher);
        QVERIFY2(!w.watcher->isConnected() && w.watcher->watchesForDaemon(), "waits for a daemon");

        const QString screen = "media.class=Video/Source,media.role=Screen,node.name=portal-screen";

        QProcess daemon;
        QVERIFY(startDaemon(daemon, env));
        QTRY_VERIFY_WITH_TIMEOUT(w.watcher->isConnected(), graphTimeout);
        auto src = source(screen, env);
        QVERIFY(src->isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(w.watcher->isScreenWatcherPresent(), graphTimeout);

        // Killed: its socket stays behind, and nobody answers on it.
        daemon.kill();
        daemon.waitForFinished();
        QTRY_VERIFY_WITH_TIMEOUT(!w.watcher->isScreenWatcherPresent(), graphTimeout);
        QVERIFY(!w.watcher->isConnected());
        src->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!w.monitor->isScreenShared(), onePoll);

        // Started again once the quick retries are over: the new socket wakes the watcher.
        QTest::qWait(2000);
        QVERIFY(!w.watcher->isConnected());
        QProcess again;
        QVERIFY(startDaemon(again, env));
        QTRY_VERIFY_WITH_TIMEOUT(w.watcher->isConnected(), graphTimeout);
        src = source(screen, env);
        QVERIFY(src->isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(w.watcher->isScreenWatcherPresent(), graphTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(w.monitor->isScreenShared(), onePoll);
        src->stop();
        again.terminate();
        again.waitForFinished();
    }

    // The application's watcher takes no thread or connection until the daemon's socket appears,
    // then reports screen casts as the watcher itself does.
    void theApplicationsWatcherStartsWithTheDaemon() {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        const QProcessEnvironment env = daemonEnvironment(runtime.path());
        // PipeWire's context reads the folder from the environment when the watcher starts, later.
        const auto restore = qScopeGuard(
            [shared = qgetenv("PIPEWIRE_RUNTIME_DIR")] { qputenv("PIPEWIRE_RUNTIME_DIR", shared); });
        qputenv("PIPEWIRE_RUNTIME_DIR", QFile::encodeName(runtime.path() + "/missing"));
        QVERIFY2(!PipeWireScreenWatcher::createWhenDaemonAppears()->hasQuery(), "no folder, no way to tell");
        qputenv("PIPEWIRE_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const std::unique_ptr<ScreenWatcher> watcher = PipeWireScreenWatcher::createWhenDaemonAppears();
        auto* deferred = dynamic_cast<DeferredScreenWatcher*>(watcher.get());
        QVERIFY(deferred && deferred->hasQuery());
        QtMainQueue queue;
        QTemporaryDir noDevices;
        LinuxCameraDevices cameras{noDevices.path()};
        StatusMonitor monitor(queue, cameras, *watcher);
        monitor.setScreenMonitoring(true);
        QTest::qWait(500);
        QVERIFY(!deferred->isStarted());

        QProcess daemon;
        QVERIFY(startDaemon(daemon, env));
        QTRY_VERIFY_WITH_TIMEOUT(deferred->isStarted(), onePoll);
        auto src = source("media.class=Video/Source,media.role=Screen,node.name=portal-screen", env);
        QVERIFY(src->isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(watcher->isScreenWatcherPresent(), graphTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(monitor.isScreenShared(), graphTimeout + onePoll);
        src->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!monitor.isScreenShared(), graphTimeout + onePoll);
        daemon.terminate();
        daemon.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(ScreenWatcherTest)
#include "ScreenWatcherTest.moc"
