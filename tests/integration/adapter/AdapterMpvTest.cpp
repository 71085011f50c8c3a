// The real adapter against a real player: Debian's mpv with its MPRIS plugin, playing a generated
// file into the null audio output.
#include "AdapterHarness.h"

using namespace adapter_test;

namespace {
const QString mpvPlugin = QStringLiteral("/usr/lib/mpv-mpris/mpris.so");
}

// One pass through a real player's life: it appears, is paused and moved by adapter commands, and
// quits, with each step confirmed in the stream before the next.
class AdapterMpvTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "needs the private session bus");
        // These packages are optional, so their absence skips the test instead of failing it.
        if (!QFileInfo::exists("/usr/bin/mpv") || !QFileInfo::exists(mpvPlugin) ||
            !QFileInfo::exists("/usr/bin/sox"))
            QSKIP("mpv, mpv-mpris or sox is not installed");
        QVERIFY(m_dir.isValid());
    }

    void reportsAndControlsMpv() {
        const QString file = m_dir.filePath("sine.ogg");
        QProcess sox;
        // Writes a 60 s tone whose tags supply the title and artist expected below; the length
        // leaves room for the jump to 30 s.
        sox.start("/usr/bin/sox",
                  {"-n", "-r", "44100", "-c", "2", "--comment", "TITLE=Sine 440", "--add-comment",
                   "ARTIST=Test Band", file, "synth", "60", "sine", "440", "vol", "0.3"});
        QVERIFY(sox.waitForFinished(30000));
        QCOMPARE(sox.exitCode(), 0);

        Stream stream;
        QVERIFY(stream.start());
        // The stream is up before mpv starts, so the player has to be noticed as it joins the bus.
        QTRY_COMPARE_WITH_TIMEOUT(stream.lines().size(), 1, 5000);

        QProcess mpv;
        mpv.start("/usr/bin/mpv", {"--no-config", "--script=" + mpvPlugin, "--ao=null", "--no-video",
                                   "--idle=no", "--really-quiet", file});
        QVERIFY(mpv.waitForStarted(5000));
        // Also runs when a failed check returns early, so mpv does not stay on the bus.
        const auto cleanup = qScopeGuard([&mpv] {
            mpv.terminate();
            if (!mpv.waitForFinished(5000)) mpv.kill();
        });

        QTRY_COMPARE_WITH_TIMEOUT(stream.state().value("title"), QJsonValue("Sine 440"), 15000);
        QCOMPARE(stream.state().value("artist"), QJsonValue("Test Band"));
        QCOMPARE(stream.state().value("bundleIdentifier"), QJsonValue("mpv"));
        // Whole-number division drops the fraction, so any length from 60 s to just under 61 s
        // passes.
        QTRY_COMPARE_WITH_TIMEOUT(stream.state().value("durationMicros").toInteger() / 1000'000, 60, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(stream.state().value("playing"), QJsonValue(true), 5000);

        // Pausing first keeps the position from running on while the seek is checked.
        QCOMPARE(runAdapter({"send", "1"}).exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(stream.state().value("playing"), QJsonValue(false), 5000);

        QCOMPARE(runAdapter({"seek", "30000000"}).exitCode, 0);
        // Allows just under a second either way, as a player need not land exactly on the target.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::abs(stream.state().value("elapsedTimeMicros").toInteger() - 30'000'000) < 1'000'000, 5000);

        mpv.terminate();
        QVERIFY(mpv.waitForFinished(5000));
        // With no player left, the last line carries an empty payload, which means that nothing is
        // playing.
        QTRY_COMPARE_WITH_TIMEOUT(payloadOf(stream.lastLine()), QJsonObject(), 5000);
        QCOMPARE(stream.stop(), 0);
    }
};

QTEST_GUILESS_MAIN(AdapterMpvTest)
#include "AdapterMpvTest.moc"
