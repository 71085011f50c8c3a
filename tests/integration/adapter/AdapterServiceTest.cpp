// Velmora's now-playing service on its real Linux backends, running the real adapter from the
// stage tree (found the way the program finds it) against a test player on the session bus.
#include "../nowplaying/ProcessTools.h"
#include "AdapterHarness.h"
#include "MemoryStore.h"
#include "nowplaying/NowPlayingService.h"
#include "platform/QtMainQueue.h"
#include "platform/linux/kernel/PosixSpawnLauncher.h"
#include "platform/linux/kernel/ProcCmdlineArguments.h"
#include "platform/linux/desktop/XdgAppCatalogue.h"
#include "prefs/Prefs.h"

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace velmora;
using namespace adapter_test;

namespace {

// The service with everything it needs. It is built from the members above it, so it must stay
// last: members are constructed in the order they are declared and destroyed in reverse.
struct Rig {
    QtMainQueue queue;
    // Kept in memory, so a test can read the adapter's process id from it or plant one before the
    // start.
    test::MemoryStore store;
    Prefs prefs{store};
    PosixSpawnLauncher launcher;
    XdgAppCatalogue catalogue;
    ProcCmdlineArguments processes;
    NowPlayingService media{queue,    prefs, store, launcher, catalogue, BundlePaths::forPrefix(stage()),
                            processes};

    // Stops the service while its collaborators still exist, also when a failed check leaves the
    // test early.
    ~Rig() { media.stop(); }
};

// Seconds since the epoch with millisecond fractions, the scale elapsedAt() is given below.
double nowSeconds() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace

// The first case follows one player from its first track to its exit, and the second starts the
// service with an old adapter still running. Both find the adapter's process id in the store under
// streamHelperPID.
class AdapterServiceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "needs the private session bus");
    }

    void serviceShowsWhatThePlayerPlays() {
        QTemporaryDir dir;
        // A real picture this time, since the service decodes it and derives a tint. The sides
        // differ, so swapped dimensions would be noticed.
        QImage cover(64, 48, QImage::Format_RGB32);
        cover.fill(QColor(200, 30, 40));
        const QString coverPath = dir.filePath("cover.png");
        QVERIFY(cover.save(coverPath));

        // The bus name and the desktop entry differ on purpose: the app id checked below must come
        // from the entry.
        Player player(QStringLiteral("velmora.instance1"), QStringLiteral("org.example.Tunes"));
        QVERIFY(player.start());
        player.track({{"title", "Velmora Song"},
                      {"artist", QJsonArray{"Ann", "Bob"}},
                      {"album", "The Album"},
                      {"length", 200'000'000},
                      {"trackid", "/v/1"},
                      {"artUrl", QUrl::fromLocalFile(coverPath).toString()}});
        player.command("position 12000000");
        player.command("status Playing");

        Rig rig;
        rig.media.start();
        QTRY_VERIFY_WITH_TIMEOUT(rig.media.info().has_value(), 10000);
        const NowPlaying info = *rig.media.info();
        QCOMPARE(info.title, QString("Velmora Song"));
        QCOMPARE(info.artist, QString("Ann, Bob"));
        QCOMPARE(info.album, QString("The Album"));
        QCOMPARE(info.appBundleID, QString("org.example.Tunes"));
        QVERIFY(info.isPlaying);
        QCOMPARE(info.duration, 200.0);
        QCOMPARE(info.rate, 1.0);
        const double position = info.elapsedAt(nowSeconds());
        // The track was set to 12 s before it began to play, so this leaves just under two seconds
        // of playing time up to here.
        QVERIFY2(position >= 12.0 && position < 14.0, qPrintable(QString::number(position)));
        QVERIFY(rig.media.showsActivity());
        // Polled, because the cover may arrive later than the title.
        QTRY_COMPARE(rig.media.artwork().size(), QSize(64, 48));
        QVERIFY(rig.media.artworkTint().has_value());

        // Commands reach the player; what the player then reports comes back through the stream.
        rig.media.togglePlayPause();
        // While a track plays, the toggle must reach the player as Pause, not as PlayPause.
        QVERIFY(player.waitForOutput("call Pause\n"));
        rig.media.runCommand({"send", "0"});
        QVERIFY(player.waitForOutput("call Play\n"));
        QTRY_VERIFY(rig.media.info() && rig.media.info()->isPlaying);

        rig.media.seek(42.5);
        // The service counts in seconds and the player in microseconds: 42.5 becomes 42500000.
        QVERIFY(player.waitForOutput("call SetPosition /v/1 42500000\n"));
        // Now the player itself jumps, to 90000000 microseconds, and the service must take over
        // the reported 90 s.
        player.command("seek 90000000");
        QTRY_VERIFY(rig.media.info() && rig.media.info()->elapsed == 90.0);

        rig.media.runCommand({"send", "4"});
        QVERIFY(player.waitForOutput("call Next\n"));

        // The player goes away: no track, no activity.
        player.quit();
        QTRY_VERIFY(!rig.media.info().has_value());
        QVERIFY(!rig.media.showsActivity());

        // Read while the adapter is still running, so that its end can be checked after stop().
        const qint64 adapter = rig.store.values.value("streamHelperPID").toLongLong();
        QVERIFY(adapter > 0);
        rig.media.stop();
        QTRY_VERIFY(test::processGone(adapter));
    }

    // A stream left running by a Velmora that was killed is recognised by its arguments once the
    // script has handed over to the bridge, and ended at the next start.
    void startEndsARealAdapterLeftOver() {
        Stream stale;
        QVERIFY(stale.start());
        // The leftover is recognised by its arguments, so the script must have handed over to the
        // bridge before the service looks.
        QTRY_VERIFY_WITH_TIMEOUT(!stale.lines().isEmpty(), 5000); // the bridge runs
        const qint64 pid = stale.process().processId();

        Rig rig;
        // Planted before the start, as a killed run would have left it.
        rig.store.values.insert("streamHelperPID", pid);
        rig.media.start();
        // The old adapter is a child of this test, and polling lets QProcess notice its end.
        QTRY_COMPARE_WITH_TIMEOUT(stale.process().state(), QProcess::NotRunning, 5000);
        // A normal exit with 0 shows that the old adapter was asked to end and shut itself down,
        // not that it was killed outright.
        QCOMPARE(stale.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(stale.process().exitCode(), 0);
        const qint64 adapter = rig.store.values.value("streamHelperPID").toLongLong();
        // The stored id must now belong to the newly started adapter and no longer to the old one.
        QVERIFY(adapter > 0 && adapter != pid);
    }
};

QTEST_MAIN(AdapterServiceTest)
#include "AdapterServiceTest.moc"
