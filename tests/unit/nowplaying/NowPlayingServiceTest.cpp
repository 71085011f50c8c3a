// The now-playing service on virtual time with a fake adapter process: publishing, restarts,
// the activity linger, optimistic commands, the stale-process check, icons and the accent colour.
#include "nowplaying/NowPlayingService.h"
#include "ImageFixtures.h"
#include "ManualMainQueue.h"
#include "MemoryStore.h"
#include "NowPlayingFakes.h"
#include "WarningLog.h"
#include "prefs/Prefs.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// The store key under which the service keeps the process id of its running stream. The tests read
// it, preset it and count its removals.
const QString kPID = QStringLiteral("streamHelperPID");

// A service over fakes, with a bundle that holds the script and the framework unless told not to.
struct Rig {
    // The order of members matters: paths is built from dir, script and framework from paths, and
    // the service is declared last so that it goes first.
    QTemporaryDir dir;
    ManualMainQueue queue;
    MemoryStore store;
    Prefs prefs{store};
    FakeLauncher launcher;
    FakeCatalogue catalogue;
    FakeProcesses processes;
    BundlePaths paths = BundlePaths::forPrefix(dir.path());
    // Computed from the default paths before the constructor body assigns the bundle's, so both
    // have to name the same directories for the argument checks to hold.
    QString script = paths.resourcesPath + "/mediaremote-adapter.pl";
    QString framework = paths.privateFrameworksPath + "/MediaRemoteAdapter.framework";
    std::unique_ptr<NowPlayingService> service;

    explicit Rig(bool withScript = true, bool withFramework = true) {
        paths = makeAdapterBundle(dir.path(), withScript, withFramework);
        service =
            std::make_unique<NowPlayingService>(queue, prefs, store, launcher, catalogue, paths, processes);
    }
    NowPlayingService& media() { return *service; }
    double wallNow() const { return queue.wallNow(); }

    // The newline completes the message. Running the posted work means that the update has been
    // handled when this returns.
    void send(const QByteArray& json) {
        launcher.write(json + '\n');
        queue.runPosted();
    }
    void crash() {
        launcher.exitStream();
        queue.runPosted();
    }
    // Counts the streams launched so far, ended ones included, so a restart shows as an increase
    // by one.
    int streamCount() const { return int(launcher.streams().size()); }
};

// A full payload; the timestamp is `ago` seconds before the rig's wall clock.
QByteArray track(const Rig& rig, bool playing, double elapsed = 30, double ago = 0, const QString& art = {}) {
    // Times are in microseconds, so this track lasts 200 s.
    QByteArray json = R"({"payload":{"title":"Song","artist":"Band","durationMicros":200000000,"playing":)";
    json += playing ? "true" : "false";
    // The cast to an integer matters: QByteArray::number would write the double 30000000 as 3e+07.
    json += ",\"elapsedTimeMicros\":" + QByteArray::number(qint64(elapsed * 1e6));
    json += ",\"timestampEpochMicros\":" + QByteArray::number(qint64((rig.wallNow() - ago) * 1e6));
    if (!art.isEmpty()) json += ",\"artworkData\":\"" + art.toLatin1() + '"';
    return json + "}}";
}

// A diff carries only the fields that change, so the title and the playing state stay as they
// were.
QByteArray elapsedChange(double elapsed) {
    return R"({"diff":true,"payload":{"elapsedTimeMicros":)" + QByteArray::number(qint64(elapsed * 1e6)) +
           "}}";
}

} // namespace

class NowPlayingServiceTest : public QObject {
    Q_OBJECT

private slots:
    void startLaunchesTheStreamOnce() {
        Rig rig;
        rig.media().start();
        QCOMPARE(rig.launcher.launches.size(), size_t(1));
        const auto& l = rig.launcher.launches[0];
        QCOMPARE(l.executable, QString("/usr/bin/perl"));
        QCOMPARE(l.arguments,
                 QStringList({rig.script, rig.framework, "stream", "--micros", "--debounce=30"}));
        // A stream is launched with callbacks for its output and its exit, unlike the single
        // commands in runCommandPassesArgumentsThrough.
        QVERIFY(l.output && l.exit);
        QCOMPARE(rig.store.values.value(kPID).toLongLong(), l.child->pid());

        // A second start while the stream runs does nothing.
        rig.media().start();
        QCOMPARE(rig.launcher.launches.size(), size_t(1));
    }

    void missingBundlePart_data() {
        QTest::addColumn<bool>("withScript");
        QTest::addColumn<bool>("withFramework");
        QTest::newRow("no script") << false << true;
        QTest::newRow("no framework") << true << false;
    }
    void missingBundlePart() {
        QFETCH(bool, withScript);
        QFETCH(bool, withFramework);
        Rig rig(withScript, withFramework);
        QSignalSpy available(&rig.media(), &NowPlayingService::isAvailableChanged);
        rig.media().start();
        // Without a complete bundle the commands must not try to launch anything either.
        rig.media().togglePlayPause();
        rig.media().runCommand({"send", "4"});
        rig.media().seek(3);
        // Two minutes are longer than the longest restart wait of 30 s, so a retry that had been
        // scheduled would show up as an attempt.
        rig.queue.advance(120);
        QCOMPARE(rig.launcher.attempts, 0);
        QVERIFY(!rig.media().isAvailable());
        QCOMPARE(available.count(), 1);
    }

    void launchFailureIsNotRetried() {
        Rig rig;
        rig.launcher.failing = true;
        rig.media().start();
        QVERIFY(!rig.media().isAvailable());
        QVERIFY(!rig.store.values.contains(kPID));
        // From here a launch would succeed, so the single attempt proves that no retry took place.
        // A failed launch is final, whereas a crash of a running stream is followed by a restart.
        rig.launcher.failing = false;
        rig.queue.advance(120);
        QCOMPARE(rig.launcher.attempts, 1);
    }

    void publishesUpdatesOnlyWhenTheyChange() {
        Rig rig;
        rig.media().start();
        QSignalSpy info(&rig.media(), &NowPlayingService::infoChanged);
        QSignalSpy artwork(&rig.media(), &NowPlayingService::artworkChanged);
        QSignalSpy tint(&rig.media(), &NowPlayingService::artworkTintChanged);
        QSignalSpy available(&rig.media(), &NowPlayingService::isAvailableChanged);
        QSignalSpy activity(&rig.media(), &NowPlayingService::showsActivityChanged);

        rig.send(track(rig, true, 30, 0, artworkText(solidImage(20, 20, Qt::red))));
        QCOMPARE(rig.media().info()->title, QString("Song"));
        QCOMPARE(rig.media().artwork().size(), QSize(20, 20));
        QVERIFY(rig.media().artworkTint());
        QVERIFY(rig.media().showsActivity());
        QCOMPARE(info.count(), 1);
        QCOMPARE(artwork.count(), 1);
        QCOMPARE(tint.count(), 1);
        // The service counts as available from the start, so the first update changes nothing
        // there.
        QCOMPARE(available.count(), 0);
        QCOMPARE(activity.count(), 1);
        // Equal cache keys mean the same image data, which shows that an update without artwork
        // leaves the picture untouched.
        const qint64 artworkKey = rig.media().artwork().cacheKey();

        rig.send(elapsedChange(31));
        QCOMPARE(rig.media().info()->elapsed, 31.0);
        QCOMPARE(info.count(), 2);
        QCOMPARE(rig.media().artwork().cacheKey(), artworkKey);

        // A repeated value and an empty diff both leave the state as it is, so no signal may
        // follow.
        rig.send(elapsedChange(31));
        rig.send(R"({"diff":true,"payload":{}})");
        QCOMPARE(info.count(), 2);
        QCOMPARE(artwork.count(), 1);
        QCOMPARE(tint.count(), 1);
        QCOMPARE(activity.count(), 1);

        // An explicit null removes a field, while a missing one keeps its value. Artwork has its
        // own signals, so infoChanged stays at 2.
        rig.send(R"({"diff":true,"payload":{"artworkData":null}})");
        QVERIFY(rig.media().artwork().isNull());
        QVERIFY(!rig.media().artworkTint());
        QCOMPARE(artwork.count(), 2);
        QCOMPARE(tint.count(), 2);
        QCOMPARE(info.count(), 2);
    }

    // Consecutive crashes wait 1, 2, 4, 8, 16, then 30 seconds; the sixth makes the adapter
    // unavailable while restarts go on, and the next update makes it available again.
    void restartBackOff() {
        Rig rig;
        rig.media().start();
        QSignalSpy available(&rig.media(), &NowPlayingService::isAvailableChanged);
        const double delays[] = {1, 2, 4, 8, 16, 30, 30, 30};
        int streams = 1;
        for (int i = 0; i < 8; ++i) {
            rig.crash();
            // Five crashes in a row are tolerated; the one at i = 5 is the sixth and turns the
            // adapter unavailable.
            QCOMPARE(rig.media().isAvailable(), i < 5);
            // Stops one millisecond before the wait ends to show that the restart comes neither
            // early nor late.
            rig.queue.advance(delays[i] - 0.001);
            QCOMPARE(rig.streamCount(), streams);
            rig.queue.advance(0.001);
            QCOMPARE(rig.streamCount(), ++streams);
        }
        // The two later crashes find the adapter already unavailable and signal nothing.
        QCOMPARE(available.count(), 1);
        rig.send(track(rig, true));
        QVERIFY(rig.media().isAvailable());
        QCOMPARE(available.count(), 2);
    }

    // The adapter's standard error reaches ours line by line with a prefix, at most a burst a
    // minute; once the back-off waits its longest, one line says that the adapter keeps failing
    // and what it last printed, again only after an update and a new run of failures.
    void failingAdapterIsTold() {
        Rig rig;
        WarningLog log;
        rig.media().start();
        // The blank line is dropped, and "partial" has no newline yet, so it is held back until
        // the next write completes it.
        rig.launcher.writeError("Can't locate JSON/PP.pm in @INC\nat line 3.\n\npartial");
        rig.queue.runPosted();
        QCOMPARE(log.lines, QStringList({"velmora: adapter: Can't locate JSON/PP.pm in @INC",
                                         "velmora: adapter: at line 3."}));
        rig.launcher.writeError(" line\n" + QByteArray(100'000, 'x') + "\n");
        rig.queue.runPosted();
        QCOMPARE(log.lines.size(), 4);
        QCOMPARE(log.lines[2], QStringLiteral("velmora: adapter: partial line"));
        QVERIFY(log.lines[3].size() < 400); // an endless line is cut

        const double delays[] = {1, 2, 4, 8, 16, 30, 30};
        for (int i = 0; i < 7; ++i) {
            rig.launcher.writeError(QByteArray("died ") + QByteArray::number(i) + "\n");
            rig.crash();
            // The line appears with the sixth crash, when the wait first reaches 30 s, and the
            // seventh does not repeat it.
            QCOMPARE(log.count("keeps failing"), i < 5 ? 0 : 1);
            rig.queue.advance(delays[i]);
        }
        const QString told = log.lines[log.lines.indexOf(QRegularExpression(".*keeps failing.*"))];
        // The line is written at the sixth crash, whose last output was "died 5".
        QVERIFY2(told.endsWith("restarted every 30 s. It last printed: died 5"), qPrintable(told));
        // Four lines and "died 0" to "died 5" fill the burst of ten within 31 s. "died 6" comes at
        // 1 + 2 + 4 + 8 + 16 + 30 = 61 s, when a new minute has begun.
        QCOMPARE(log.count("velmora: adapter: died"), 7); // spread over a minute: the burst allows them

        // An update ends the run of failures, so the next seven crashes earn exactly one more
        // line.
        rig.send(track(rig, true));
        for (const double delay : delays) {
            rig.crash();
            rig.queue.advance(delay);
        }
        QCOMPARE(log.count("keeps failing"), 2);
    }

    // A burst of lines: the first ten pass, the rest are counted and the count comes with the
    // next line after the minute.
    void adapterLogIsRateLimited() {
        WarningLog log;
        AdapterLog adapterLog;
        QByteArray burst;
        for (int i = 0; i < 25; ++i)
            burst += "line " + QByteArray::number(i) + "\n";
        // The caller supplies the time, so no clock is needed: of 25 lines at 100, ten pass and 15
        // are only counted.
        adapterLog.take(burst, 100);
        QCOMPARE(log.lines.size(), AdapterLog::burst);
        // The last line is remembered even when it was not logged, so a failure report can still
        // quote it.
        QCOMPARE(adapterLog.lastLine(), QStringLiteral("line 24"));
        // Just inside the window this line is dropped too, which brings the count to 15 + 1 = 16.
        adapterLog.take("still\n", 100 + AdapterLog::window - 1);
        QCOMPARE(log.lines.size(), AdapterLog::burst);
        adapterLog.take("later\n", 100 + AdapterLog::window);
        QCOMPARE(log.lines.mid(AdapterLog::burst),
                 QStringList({"velmora: adapter: (16 more lines left out)", "velmora: adapter: later"}));
    }

    void updateResetsBackOff() {
        Rig rig;
        rig.media().start();
        for (double delay : {1.0, 2.0, 4.0}) {
            rig.crash();
            rig.queue.advance(delay);
        }
        QCOMPARE(rig.streamCount(), 4);
        rig.send(track(rig, true));
        // After the update this counts as the first crash again and waits 1 s. Without the reset
        // it would be the fourth in a row and wait 8 s, so no fifth stream would exist yet.
        rig.crash();
        rig.queue.advance(1);
        QCOMPARE(rig.streamCount(), 5);
        // Five more crashes without an update are needed before the adapter counts as unavailable.
        for (double delay : {2.0, 4.0, 8.0, 16.0}) {
            rig.crash();
            QVERIFY(rig.media().isAvailable());
            rig.queue.advance(delay);
        }
        // The sixth crash since the update: one before the loop, four in it and this one.
        rig.crash();
        QVERIFY(!rig.media().isAvailable());
    }

    void stopTerminatesAndPreventsRestarts() {
        Rig rig;
        rig.media().start();
        const auto child = rig.launcher.launches[0].child;
        rig.media().stop();
        QCOMPARE(child->terminations, 1);
        // The id is removed on stop, so a later start has no process to look for.
        QVERIFY(!rig.store.values.contains(kPID));

        // The exit that follows the termination restarts nothing.
        rig.crash();
        rig.queue.advance(120);
        QCOMPARE(rig.streamCount(), 1);
    }

    void stopWhileARestartWaits() {
        Rig rig;
        rig.media().start();
        rig.crash();
        // Stopping also cancels the restart that is waiting; otherwise the clock below would bring
        // up a second stream.
        rig.media().stop();
        rig.queue.advance(120);
        QCOMPARE(rig.streamCount(), 1);
        // The next start runs at once.
        rig.media().start();
        QCOMPARE(rig.streamCount(), 2);
    }

    // A stopped process may report its exit after a new one started: that must not orphan the new
    // process or start a second one.
    void lateExitOfAStoppedProcess() {
        Rig rig;
        rig.media().start();
        rig.media().stop();
        rig.media().start();
        QCOMPARE(rig.streamCount(), 2);
        // The first process reports its exit only now, when the second stream is already running.
        rig.launcher.streams()[0]->exit();
        rig.queue.runPosted();
        rig.queue.advance(120);
        QCOMPARE(rig.streamCount(), 2);
        // Terminating the second child shows that the service still holds it after the late exit
        // of the first.
        rig.media().stop();
        QCOMPARE(rig.launcher.streams()[1]->child->terminations, 1);
    }

    void pauseLingersFourSeconds() {
        Rig rig;
        rig.media().start();
        rig.send(track(rig, true));
        rig.send(track(rig, false));
        QVERIFY(rig.media().showsActivity());
        rig.queue.advance(3);
        rig.send(elapsedChange(31)); // a further update while paused starts the wait again
        // This is 6.999 s after the pause. Without the new wait the activity would have gone at 4
        // s.
        rig.queue.advance(3.999);
        QVERIFY(rig.media().showsActivity());
        rig.queue.advance(0.001);
        QVERIFY(!rig.media().showsActivity());

        // Paused from the start: nothing to linger.
        rig.send(track(rig, false));
        QVERIFY(!rig.media().showsActivity());
        // A track that is paused while no activity shows must not leave a timer behind.
        QCOMPARE(rig.queue.pendingTimers(), 0);
    }

    void resumeCancelsTheLinger() {
        Rig rig;
        rig.media().start();
        QSignalSpy activity(&rig.media(), &NowPlayingService::showsActivityChanged);
        rig.send(track(rig, true));
        rig.send(track(rig, false));
        rig.queue.advance(2);
        rig.send(track(rig, true));
        rig.queue.advance(10);
        QVERIFY(rig.media().showsActivity());
        // The activity was shown once and stayed through the pause, so it does not flicker when
        // playback resumes within the linger.
        QCOMPARE(activity.count(), 1);
    }

    void trackGoneHidesAtOnce() {
        Rig rig;
        rig.media().start();
        rig.send(track(rig, true));
        rig.send(track(rig, false));
        rig.queue.advance(1);
        // A full message with an empty payload replaces the whole state and means that there is no
        // track, whereas an empty diff changes nothing. The running linger is dropped with it.
        rig.send(R"({"payload":{}})");
        QVERIFY(!rig.media().info());
        QVERIFY(!rig.media().showsActivity());
        QCOMPARE(rig.queue.pendingTimers(), 0);
    }

    void togglePlayPauseWithoutTrack() {
        Rig rig;
        rig.media().start();
        QSignalSpy info(&rig.media(), &NowPlayingService::infoChanged);
        // Without a track the service sends the same command as for resuming, and it makes up no
        // state to show in the meantime.
        rig.media().togglePlayPause();
        QCOMPARE(rig.launcher.commands(), QList<QStringList>({{"send", "0"}}));
        QCOMPARE(info.count(), 0);
        QVERIFY(!rig.media().showsActivity());
    }

    // Playing from 30 s, 10 s ago at rate 1: paused at 40 s, stamped now, and "send 1" sent.
    void togglePlayPauseIsOptimistic() {
        Rig rig;
        rig.media().start();
        rig.send(track(rig, true, 30, 10));
        rig.media().togglePlayPause();
        auto info = *rig.media().info();
        QVERIFY(!info.isPlaying);
        QCOMPARE(info.elapsed, 40.0);
        QCOMPARE(info.timestamp, rig.wallNow());
        QCOMPARE(rig.launcher.commands(), QList<QStringList>({{"send", "1"}}));
        QVERIFY(rig.media().showsActivity());
        // The optimistic pause starts the linger itself, without waiting for the adapter to
        // confirm.
        rig.queue.advance(NowPlayingService::lingerSeconds);
        QVERIFY(!rig.media().showsActivity());

        rig.queue.advance(5);
        rig.media().togglePlayPause();
        info = *rig.media().info();
        QVERIFY(info.isPlaying);
        // The 9 s spent paused do not count as playing time. The timestamp moves to now, or the
        // position would jump ahead by them once the track plays.
        QCOMPARE(info.elapsed, 40.0);
        QCOMPARE(info.timestamp, rig.wallNow());
        QCOMPARE(rig.launcher.commands().last(), QStringList({"send", "0"}));
        QVERIFY(rig.media().showsActivity());
    }

    void seekIsOptimistic() {
        Rig rig;
        rig.media().start();
        rig.send(track(rig, true, 30, 10));
        rig.queue.advance(2);
        rig.media().seek(42.5);
        const auto info = *rig.media().info();
        QCOMPARE(info.elapsed, 42.5);
        QCOMPARE(info.timestamp, rig.wallNow());
        QVERIFY(info.isPlaying);
        // The new position goes on from the moment of the seek: 42.5 + 1 at rate 1.
        QCOMPARE(info.elapsedAt(rig.wallNow() + 1), 43.5);

        // A negative position is kept as given in the local state, while the command sent to the
        // adapter is limited to 0.
        rig.media().seek(-3);
        QCOMPARE(rig.media().info()->elapsed, -3.0);
        // NaN is ignored altogether: the position stays at −3 and no third command is sent.
        rig.media().seek(std::numeric_limits<double>::quiet_NaN());
        QCOMPARE(rig.media().info()->elapsed, -3.0);
        QCOMPARE(rig.launcher.commands(), QList<QStringList>({{"seek", "42500000"}, {"seek", "0"}}));
    }

    void runCommandPassesArgumentsThrough() {
        Rig rig;
        // The stream has not been started here, so a command needs only the bundle and runs as a
        // process of its own.
        rig.media().runCommand({"send", "4"});
        QCOMPARE(rig.launcher.launches.size(), size_t(1));
        const auto& l = rig.launcher.launches[0];
        QCOMPARE(l.executable, QString("/usr/bin/perl"));
        QCOMPARE(l.arguments, QStringList({rig.script, rig.framework, "send", "4"}));
        QVERIFY(!l.output && !l.exit);
    }

    void killStaleAdapter_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("alive");
        QTest::addColumn<QByteArray>("arguments"); // "@" stands for the script path
        QTest::addColumn<bool>("withScript");
        QTest::addColumn<bool>("killed");
        QTest::addColumn<bool>("removed");
        const QByteArray ours("/usr/bin/perl\0@\0/F\0stream\0--micros\0--debounce=30\0", 47);
        QTest::newRow("nothing stored") << QVariant() << false << QByteArray() << true << false << false;
        QTest::newRow("zero") << QVariant(0) << false << QByteArray() << true << false << false;
        QTest::newRow("negative") << QVariant(-7) << false << QByteArray() << true << false << false;
        // The value does not fit a 32-bit process id; cut down it would become 0. The process is
        // entered as alive, so the range check alone has to reject it.
        QTest::newRow("beyond a process id")
            << QVariant(qint64(1) << 32) << true << ours << true << false << false;
        QTest::newRow("no such process") << QVariant(321) << false << QByteArray() << true << false << false;
        QTest::newRow("our adapter") << QVariant(321) << true << ours << true << true << true;
        QTest::newRow("stored as text") << QVariant("321") << true << ours << true << true << true;
        // The arguments are separated by NUL bytes, so the length is passed along; a plain C
        // string would end at the first one. A living process of another program is spared, but
        // the outdated id is removed.
        QTest::newRow("a reused id") << QVariant(321) << true << QByteArray("/usr/bin/vim\0notes.txt\0", 23)
                                     << true << false << true;
        // The script path has to be a whole argument; a longer path that begins with it is no
        // match.
        QTest::newRow("script path as a prefix only")
            << QVariant(321) << true << QByteArray("perl\0@.bak\0", 11) << true << false << true;
        // Bytes that are not valid UTF-8 in another argument must not keep the script path from
        // being found.
        QTest::newRow("invalid UTF-8 beside it")
            << QVariant(321) << true << QByteArray("\xff\xfe\0@\0\0\0", 7) << true << true << true;
        QTest::newRow("no script in the bundle") << QVariant(321) << true << ours << false << false << false;
    }
    void killStaleAdapter() {
        QFETCH(QVariant, stored);
        QFETCH(bool, alive);
        QFETCH(QByteArray, arguments);
        QFETCH(bool, withScript);
        QFETCH(bool, killed);
        QFETCH(bool, removed);
        Rig rig(withScript);
        if (stored.isValid()) rig.store.values.insert(kPID, stored);
        // Puts this rig's script path into the row's argument area, as the temporary directory is
        // known only now.
        if (alive)
            rig.processes.areas.insert(stored.toLongLong(), arguments.replace("@", rig.script.toUtf8()));
        rig.media().start();
        QCOMPARE(rig.processes.terminated, killed ? QList<qint64>{321} : QList<qint64>{});
        // Removals are counted instead of looking at the store, since a successful start writes
        // the new stream's id under the same key.
        QCOMPARE(rig.store.removals.value(kPID), removed ? 1 : 0);
    }

    void appIconIsRenderedOnceAndCached() {
        Rig rig;
        rig.catalogue.apps.insert("org.example.player", "/apps/player.desktop");
        rig.catalogue.colors.insert("/apps/player.desktop", Qt::red);
        const QImage icon = rig.media().appIcon("org.example.player");
        // The icon has 64 pixels at a ratio of 2, so it is laid out as 32 × 32 points.
        QCOMPARE(icon.size(), QSize(64, 64));
        QCOMPARE(icon.devicePixelRatio(), 2.0);
        QCOMPARE(icon.deviceIndependentSize(), QSizeF(32, 32));
        QCOMPARE(icon.pixelColor(32, 32), QColor(Qt::red));
        QCOMPARE(rig.media().appIcon("org.example.player").cacheKey(), icon.cacheKey());
        QCOMPARE(rig.catalogue.lookups, 1);

        QVERIFY(rig.media().appIcon("org.example.missing").isNull());
        QVERIFY(rig.media().appIcon("org.example.missing").isNull());
        // Misses are not cached: two requests for the missing app add two lookups to the first
        // one.
        QCOMPARE(rig.catalogue.lookups, 3);
    }

    void accentColor_data() {
        QTest::addColumn<bool>("useArtworkColor");
        QTest::addColumn<bool>("withArtwork");
        QTest::addColumn<bool>("expectTint");
        QTest::newRow("artwork colour with a tint") << true << true << true;
        QTest::newRow("artwork colour without a tint") << true << false << false;
        QTest::newRow("accent chosen") << false << true << false;
    }
    void accentColor() {
        QFETCH(bool, useArtworkColor);
        QFETCH(bool, withArtwork);
        QFETCH(bool, expectTint);
        Rig rig;
        rig.prefs.setAccent(AccentChoice::teal);
        rig.prefs.setUseArtworkColor(useArtworkColor);
        rig.media().start();
        rig.send(track(rig, true, 0, 0,
                       withArtwork ? artworkText(solidImage(8, 8, QColor(0, 200, 100))) : QString()));
        // The chosen accent is the fallback both when the artwork colour is switched off and when
        // there is no tint.
        const QColor expected = expectTint ? *rig.media().artworkTint() : color(AccentChoice::teal);
        QCOMPARE(rig.media().accentColor(), expected);

        QSignalSpy accent(&rig.media(), &NowPlayingService::accentColorChanged);
        rig.prefs.setAccent(AccentChoice::pink);
        rig.prefs.setUseArtworkColor(!useArtworkColor);
        // The signal follows the preferences and not the resulting colour: in the first row the
        // new accent is signalled although the tint is still in use.
        QCOMPARE(accent.count(), 2);
    }

    // Posted updates and exit reports that arrive after the service is gone do nothing.
    void serviceGoneBeforePostsRun() {
        Rig rig;
        rig.media().start();
        // Written directly and not through send(), which would run the queue; the update and the
        // exit must still be waiting when the service is destroyed.
        rig.launcher.write(track(rig, true) + '\n');
        rig.launcher.exitStream();
        rig.service.reset();
        rig.queue.runPosted();
        rig.queue.advance(60);
        // An exit handled after the reset would have started a second stream within the minute.
        QCOMPARE(rig.streamCount(), 1);
    }
};

QTEST_MAIN(NowPlayingServiceTest)
#include "NowPlayingServiceTest.moc"
