// The volume controller on the real PulseAudio backend against a private server with null sinks:
// reads and writes reach the server, changes made elsewhere reach onChange, the default sink can
// switch, and a server that restarts is found again.
#include "hud/VolumeController.h"
#include "platform/QtMainQueue.h"
#include "platform/linux/media/PulseAudioHardware.h"

#include "PulseTools.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

const QString mainSink = QStringLiteral("nullsink"); // the service's default sink

struct Scene {
    QtMainQueue queue;
    PulseAudioHardware hardware{queue};
    VolumeController volume{queue, hardware};
    std::vector<std::pair<float, bool>> changes;

    Scene() {
        volume.onChange = [this](float v, bool m) { changes.emplace_back(v, m); };
    }
    bool ready() {
        return QTest::qWaitFor([&] { return volume.canSetVolume(); }, 10000);
    }
};

bool near(float a, float b) {
    return std::abs(a - b) < 0.006f;
}

} // namespace

class PulseVolumeTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QVERIFY(runPactl({"set-default-sink", mainSink}));
        pactl({"set-sink-volume", mainSink, "50%"});
        pactl({"set-sink-mute", mainSink, "0"});
    }

    void readsAndWritesReachTheServer() {
        Scene s;
        QVERIFY(s.ready());
        QVERIFY(near(s.volume.volume(), 0.5f));
        s.volume.setVolume(0.25f);
        QCOMPARE(s.volume.volume(), 0.25f); // at once, before the server answers
        QVERIFY(QTest::qWaitFor([] { return sinkPercents(mainSink) == QList<int>({25, 25}); }, 5000));
        s.volume.setMuted(true);
        QVERIFY(s.volume.isMuted());
        QVERIFY(QTest::qWaitFor([] { return sinkMuted(mainSink) == true; }, 5000));

        // Unequal channels: the loudest one is the volume, and setting keeps the balance.
        pactl({"set-sink-volume", mainSink, "80%", "40%"});
        QVERIFY(QTest::qWaitFor([&] { return near(s.volume.volume(), 0.8f); }, 5000));
        s.volume.setVolume(0.4f);
        QVERIFY(QTest::qWaitFor([] { return sinkPercents(mainSink) == QList<int>({40, 20}); }, 5000));
    }

    void changesMadeElsewhereAndOurOwnReachOnChange() {
        Scene s;
        QVERIFY(s.ready());
        QTest::qWait(700); // the binding at start counts as a switch of the output
        pactl({"set-sink-volume", mainSink, "30%"});
        QVERIFY(QTest::qWaitFor([&] { return !s.changes.empty(); }, 5000));
        QVERIFY(near(s.changes.back().first, 0.3f));
        QVERIFY(!s.changes.back().second);

        pactl({"set-sink-mute", mainSink, "1"}); // mute only: the same volume, now muted
        QVERIFY(QTest::qWaitFor([&] { return s.changes.back().second; }, 5000));
        QVERIFY(near(s.changes.back().first, 0.3f));

        s.changes.clear();
        s.volume.setVolume(0.75f); // our own change is reported once the server confirms it
        QVERIFY(QTest::qWaitFor([&] { return !s.changes.empty(); }, 5000));
        QCOMPARE(s.changes.back().first, 0.75f);
    }

    void switchingTheDefaultSinkMovesTheListenerAfterAQuietWindow() {
        NullSink second(QStringLiteral("hudsecond"));
        QVERIFY(second.ok());
        pactl({"set-sink-volume", second.name, "20%"});
        Scene s;
        QVERIFY(s.ready());
        const auto first = s.volume.device();
        QTest::qWait(700);

        QElapsedTimer sinceSwitch;
        pactl({"set-default-sink", second.name});
        QVERIFY(QTest::qWaitFor([&] { return s.volume.device() != first; }, 5000));
        sinceSwitch.start();
        QVERIFY(near(s.volume.volume(), 0.2f));
        pactl({"set-sink-volume", second.name, "35%"}); // inside the window: not shown
        pactl({"set-sink-volume", mainSink, "90%"});    // the old sink: no longer heard
        QVERIFY(QTest::qWaitFor([&] { return near(s.volume.volume(), 0.35f); }, 5000));
        // A machine too loaded to change the volume within the window cannot tell whether it was
        // ignored for being inside it.
        if (sinceSwitch.elapsed() >= 550) QSKIP("too loaded to test the 0.6 s window");
        QTest::qWait(int(700 - sinceSwitch.elapsed()));
        QVERIFY(s.changes.empty());

        pactl({"set-sink-volume", second.name, "45%"});
        QVERIFY(QTest::qWaitFor([&] { return !s.changes.empty(); }, 5000));
        QVERIFY(near(s.changes.back().first, 0.45f));

        // The default sink goes away: the server falls back to another one; nothing crashes on
        // the way and the controller follows.
        pactl({"unload-module", QString::fromUtf8(second.module)});
        second.module.clear();
        QVERIFY(QTest::qWaitFor([&] { return s.volume.device() == first; }, 5000));
        QVERIFY(s.volume.canSetVolume());
    }

    void aRestartedServerIsFoundAgain() {
        // A server of this test's own, so that killing it disturbs no other test.
        QTemporaryDir dir;
        const QString script = qEnvironmentVariable("VELMORA_SOURCE_DIR") + "/tests/services/service.sh";
        auto service = [&](const char* action) {
            return QProcess::execute(script, {action, "pulse", dir.path()}) == 0;
        };
        QVERIFY(service("start"));
        const QByteArray outer = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(dir.path()) + "/pulse/native");
        {
            Scene s;
            QVERIFY(s.ready());
            QVERIFY(service("stop"));
            QVERIFY(QTest::qWaitFor([&] { return !s.volume.canSetVolume(); }, 5000));
            QCOMPARE(s.volume.device(), 0u);
            QCOMPARE(s.volume.volume(), 0.0f);
            s.volume.setVolume(0.5f); // nowhere to go: dropped
            QVERIFY(service("start"));
            QVERIFY(QTest::qWaitFor([&] { return s.volume.canSetVolume(); }, 5000));
            s.volume.setVolume(0.125f);
            QVERIFY(QTest::qWaitFor([] { return sinkPercents(mainSink).value(0) == 13; }, 5000));
        }
        QVERIFY(service("stop"));
        qputenv("PULSE_SERVER", outer);
    }
};

QTEST_GUILESS_MAIN(PulseVolumeTest)
#include "PulseVolumeTest.moc"
