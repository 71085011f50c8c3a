// The real adapter's stream against test players on a private session bus: what it reports,
// which player it reports, and how it ends.
#include "AdapterHarness.h"

#include <QJsonArray>

using namespace adapter_test;

namespace {

// These are the keys of the stream's output; the descriptions fed to the player use other names,
// so what goes in as "length" is read back as durationMicros.
const QString kTitle = QStringLiteral("title");
const QString kArtist = QStringLiteral("artist");
const QString kAlbum = QStringLiteral("album");
const QString kBundle = QStringLiteral("bundleIdentifier");
const QString kPlaying = QStringLiteral("playing");
const QString kDuration = QStringLiteral("durationMicros");
const QString kElapsed = QStringLiteral("elapsedTimeMicros");
const QString kTimestamp = QStringLiteral("timestampEpochMicros");
const QString kRate = QStringLiteral("playbackRate");

// Builds a description in the form the player's track command takes. The artist is a list on
// purpose: "Ann" and "Bob" come out of the stream as the single string "Ann, Bob". The album is
// derived from the title, so a new title changes it too. The default length is 180'000'000 µs,
// three minutes.
QJsonObject track(const QString& title, const QString& id, qint64 length = 180'000'000) {
    return {{"title", title},
            {"artist", QJsonArray{"Ann", "Bob"}},
            {"album", "Album of " + title},
            {"length", length},
            {"trackid", id}};
}

// The clock is read in whole milliseconds, so the result is a multiple of 1000 and can lag the
// true time by up to 999 µs.
qint64 nowMicros() {
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

} // namespace

class AdapterStreamTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "needs the private session bus");
        QVERIFY2(QFileInfo(bridgePath()).isExecutable(), qPrintable(bridgePath()));
    }

    void noPlayerIsAnEmptyPayload() {
        Stream stream;
        QVERIFY(stream.start());
        QTRY_COMPARE_WITH_TIMEOUT(stream.lines().size(), 1, 5000);
        QVERIFY(isFull(stream.lastLine()));
        QCOMPARE(payloadOf(stream.lastLine()), QJsonObject());
        QCOMPARE(stream.lastLine().value("type"), QJsonValue("data"));
        QCOMPARE(stream.stop(), 0);
    }

    // Start, track change, pause, seek, resume and the player vanishing, with one player.
    void followsOnePlayer() {
        // The second argument is the desktop entry. It is what the stream must report as the
        // bundle identifier, in preference to the "alpha.instance42" part of the bus name.
        Player player(QStringLiteral("alpha.instance42"), QStringLiteral("org.example.Alpha"));
        QVERIFY(player.start());
        player.track(track("One", "/t/1"));
        // The order matters: a new track puts the position back to 0, so the position has to
        // follow it, and the clock started by the Playing status then counts on from 5 s.
        player.command("position 5000000");
        player.command("status Playing");

        Stream stream;
        QVERIFY(stream.start());
        QTRY_VERIFY_WITH_TIMEOUT(!stream.lines().isEmpty(), 5000);
        // The player was there before the stream: the first line already carries it.
        QCOMPARE(stream.lines().size(), 1);
        QVERIFY(isFull(stream.lastLine()));
        QCOMPARE(stream.value(kTitle), QJsonValue("One"));
        QCOMPARE(stream.value(kArtist), QJsonValue("Ann, Bob"));
        QCOMPARE(stream.value(kAlbum), QJsonValue("Album of One"));
        QCOMPARE(stream.value(kBundle), QJsonValue("org.example.Alpha"));
        QCOMPARE(stream.value(kPlaying), QJsonValue(true));
        QCOMPARE(stream.value(kDuration).toInteger(), 180'000'000);
        QCOMPARE(stream.value(kRate).toDouble(), 1.0);
        // The position as read, and when: extrapolating it gives the player's position now.
        const qint64 extrapolated =
            stream.value(kElapsed).toInteger() + (nowMicros() - stream.value(kTimestamp).toInteger());
        // An elapsed value of 5'300'000 stamped 200'000 µs ago gives 5'500'000. The lower bound is
        // the position set before playing began; the upper one leaves two seconds for the stream
        // to start. Wall time is added unscaled, which holds because the rate is 1.
        QVERIFY2(extrapolated >= 5'000'000 && extrapolated < 7'000'000,
                 qPrintable(QString::number(extrapolated)));

        player.track(track("Two", "/t/2", 240'000'000));
        QTRY_COMPARE_WITH_TIMEOUT(stream.value(kTitle), QJsonValue("Two"), 5000);
        QVERIFY(isDiff(stream.lastLine()));
        QCOMPARE(stream.value(kDuration).toInteger(), 240'000'000);
        QVERIFY(!payloadOf(stream.lastLine()).contains(kBundle)); // only what changed

        // Lines from this index on belong to the pause; the loop below inspects them all, since
        // the status and the corrected position may arrive in separate lines.
        const int before = stream.lines().size();
        player.command("position 61000000"); // drift that only a read can see
        player.command("status Paused");
        QTRY_COMPARE_WITH_TIMEOUT(stream.value(kPlaying), QJsonValue(false), 5000);
        // Dividing by 100'000 compares tenths of a second: 61'000'000 to 61'099'999 all give 610.
        // The slack is needed because the player still runs between the position command and the
        // pause.
        QTRY_COMPARE_WITH_TIMEOUT(stream.value(kElapsed).toInteger() / 100'000, 610, 5000);
        for (int i = before; i < stream.lines().size(); ++i) {
            QVERIFY(isDiff(stream.lines()[i]));
            QVERIFY(!payloadOf(stream.lines()[i]).contains(kTitle));
        }

        // The player is paused, so its clock stands still and the sought position can be compared
        // exactly.
        player.command("seek 42000000");
        QTRY_COMPARE_WITH_TIMEOUT(stream.value(kElapsed).toInteger(), 42'000'000, 5000);

        const qint64 resumedAt = nowMicros();
        player.command("status Playing");
        QTRY_COMPARE_WITH_TIMEOUT(stream.value(kPlaying), QJsonValue(true), 5000);
        // Resuming has to renew the timestamp. With the one from before the pause, extrapolation
        // would count the paused time as played. The 1000 µs allow for one millisecond of
        // rounding.
        QVERIFY(stream.value(kTimestamp).toInteger() >= resumedAt - 1000);
        QCOMPARE(stream.value(kElapsed).toInteger() / 100'000, 420);

        // Leaving the bus must produce a full, empty payload. A diff could not say that the
        // earlier fields are gone.
        player.quit();
        QTRY_COMPARE_WITH_TIMEOUT(payloadOf(stream.lastLine()), QJsonObject(), 5000);
        QVERIFY(isFull(stream.lastLine()));
        QCOMPARE(stream.stop(), 0);
    }

    // Each row pairs the end of a bus name with the identifier expected from it: a trailing
    // ".instance7389" is dropped, while the dots of "org.example.Beta" stay.
    void bundleIdentifierFallsBackToTheBusName_data() {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "beta"
                               << "beta";
        QTest::newRow("instance") << "beta.instance7389"
                                  << "beta";
        QTest::newRow("reverse-dns") << "org.example.Beta"
                                     << "org.example.Beta";
    }
    void bundleIdentifierFallsBackToTheBusName() {
        QFETCH(QString, suffix);
        QFETCH(QString, expected);
        // No desktop entry is passed here, unlike in followsOnePlayer, so the identifier has to
        // come from the name.
        Player player(suffix);
        QVERIFY(player.start());
        player.track(track("Song", "/t/1"));
        Stream stream;
        QVERIFY(stream.start());
        QTRY_COMPARE_WITH_TIMEOUT(stream.value(kTitle), QJsonValue("Song"), 5000);
        QCOMPARE(stream.value(kBundle), QJsonValue(expected));
    }

    // A playing player takes over; a paused one sending metadata does not; the most recent status
    // change wins among paused players; the reported player vanishing hands over to the other.
    void choosesThePlayerThatMatters() {
        // The stream starts before either player exists, so its first line is the empty payload
        // and both players are discovered while it runs.
        Stream stream;
        QVERIFY(stream.start());
        QTRY_COMPARE_WITH_TIMEOUT(stream.lines().size(), 1, 5000);

        Player a(QStringLiteral("first"));
        QVERIFY(a.start());
        a.track(track("A1", "/a/1"));
        a.command("status Playing");
        QTRY_COMPARE_WITH_TIMEOUT(stream.value(kPlaying), QJsonValue(true), 5000);
        QCOMPARE(stream.value(kTitle), QJsonValue("A1"));

        Player b(QStringLiteral("second"));
        QVERIFY(b.start());
        b.track(track("B1", "/b/1"));
        b.command("status Paused");
        // A check that nothing happens needs a fixed wait: a retrying comparison would succeed at
        // once, because the title is A1 already.
        QTest::qWait(300);
        QCOMPARE(stream.value(kTitle), QJsonValue("A1"));

        // The index of the first line written after B starts playing. That line itself must be
        // full, not just some later one, because a diff against A's fields would mix two players.
        const int before = stream.lines().size();
        b.command("status Playing");
        QTRY_COMPARE_WITH_TIMEOUT(stream.value(kTitle), QJsonValue("B1"), 5000);
        QVERIFY2(isFull(stream.lines().at(before)), "a new player starts with a full payload");
        QCOMPARE(stream.value(kBundle), QJsonValue("second"));

        // Both paused: the one paused last is shown; metadata from the other does not move it.
        b.command("status Paused");
        QTRY_COMPARE_WITH_TIMEOUT(stream.value(kTitle), QJsonValue("A1"), 5000); // A still plays
        // A is now the one whose status changed last, so it stays although neither player is
        // playing.
        a.command("status Paused");
        QTest::qWait(300);
        QCOMPARE(stream.value(kTitle), QJsonValue("A1"));
        b.track(track("B2", "/b/2"));
        QTest::qWait(300);
        QCOMPARE(stream.value(kTitle), QJsonValue("A1"));
        // Stopping counts as a status change as well, so B takes over again. The title B2 shows
        // that the track change made while A was reported was not lost.
        b.command("status Stopped");
        QTRY_COMPARE_WITH_TIMEOUT(stream.value(kTitle), QJsonValue("B2"), 5000);
        QCOMPARE(stream.value(kPlaying), QJsonValue(false));

        b.quit();
        QTRY_COMPARE_WITH_TIMEOUT(stream.value(kTitle), QJsonValue("A1"), 5000);
        QVERIFY(isFull(stream.lastLine()));
        QCOMPARE(stream.stop(), 0);
    }

    void changesWithinTheWindowAreOneLine() {
        Player player(QStringLiteral("gamma"));
        QVERIFY(player.start());
        player.track(track("G1", "/g/1"));
        Stream stream;
        // The argument is the debounce window in milliseconds, wide enough here for the three
        // commands below to fall inside it.
        QVERIFY(stream.start(400));
        QTRY_COMPARE_WITH_TIMEOUT(stream.value(kTitle), QJsonValue("G1"), 5000);
        QTest::qWait(700); // let the reads after the start settle
        const int before = stream.lines().size();

        player.track(track("G2", "/g/2"));
        player.command("status Playing");
        player.command("rate 2");
        // The count is checked twice: here for the line to arrive, and after the wait below for no
        // second one to follow. Three separate announcements (track, status, rate) must end up in
        // this one diff.
        QTRY_COMPARE_WITH_TIMEOUT(stream.lines().size(), before + 1, 5000);
        const QJsonObject diff = payloadOf(stream.lastLine());
        QCOMPARE(diff.value(kTitle), QJsonValue("G2"));
        QCOMPARE(diff.value(kPlaying), QJsonValue(true));
        QCOMPARE(diff.value(kRate).toDouble(), 2.0);
        // The later read of the position agrees with the extrapolation: no further line.
        QTest::qWait(1000);
        QCOMPARE(stream.lines().size(), before + 1);
    }

    void exitsCleanlyOnSigterm() {
        Stream stream;
        QVERIFY(stream.start());
        // Waiting for the first line makes sure the stream is up before it is told to stop.
        QTRY_COMPARE_WITH_TIMEOUT(stream.lines().size(), 1, 5000);
        QCOMPARE(stream.stop(), 0);
    }

    // The reader going away ends the stream at once with status 0, even with nothing to write: here
    // the reader takes one byte of the first line and leaves, and the stream has no more news.
    void exitsCleanlyWhenTheReaderGoesAway() {
        Player player(QStringLiteral("delta"));
        QVERIFY(player.start());
        player.track(track("D1", "/d/1"));
        player.command("status Playing");
        QProcess shell;
        // PIPESTATUS[0] is the exit status of perl; the plain status of the pipeline would be that
        // of head. It is a bash feature, hence bash and not sh. The word "bash" after the script
        // fills $0, so "$@" starts at the script path.
        shell.start("/bin/bash",
                    {"-c", "/usr/bin/perl \"$@\" | head -c 1 >/dev/null; echo \"status ${PIPESTATUS[0]}\"",
                     "bash", scriptPath(), frameworkPath(), "stream", "--micros", "--debounce=30"});
        // The short limit is part of the test: a stream that noticed the closed pipe only on its
        // next write would still be running, as the player sends nothing new.
        QVERIFY(shell.waitForFinished(3000));
        QCOMPARE(shell.readAllStandardOutput(), QByteArray("status 0\n"));
    }

    // A stream without its bus would sit silent forever; it fails instead, so that it is restarted.
    void failsWhenTheBusGoesAway() {
        QTemporaryDir dir;
        QProcess daemon;
        // A bus of its own, so that ending it leaves the one shared by the other tests alone. With
        // --nofork the daemon stays the direct child that terminate() reaches, and the printed
        // address tells that it is listening.
        daemon.start("dbus-daemon", {"--session", "--address=unix:path=" + dir.filePath("bus"), "--nofork",
                                     "--nopidfile", "--print-address=1"});
        QVERIFY(daemon.waitForStarted(5000));
        QVERIFY(daemon.waitForReadyRead(5000));
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.filePath("bus"));

        Stream stream;
        QVERIFY(stream.start(30, env));
        QTRY_COMPARE_WITH_TIMEOUT(stream.lines().size(), 1, 5000);
        daemon.terminate();
        QVERIFY(daemon.waitForFinished(5000));
        // The stream must end by itself, so stop() is not called; the checks below tell an orderly
        // exit with code 1 from a crash.
        QVERIFY(stream.process().waitForFinished(5000));
        QCOMPARE(stream.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(stream.process().exitCode(), 1);
        QVERIFY(stream.process().readAllStandardError().contains("lost the D-Bus session bus"));
    }

    void withoutSessionBusFailsClearly() {
        QTemporaryDir runtime;
        auto env = QProcessEnvironment::systemEnvironment();
        // Three ways to a bus are closed: the explicit address, autolaunch through an X display,
        // and the default socket in the runtime directory, which is replaced by an empty one.
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        env.remove("DISPLAY");
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        const Finished f = runAdapter({"stream", "--micros", "--debounce=30"}, 10000, env);
        QVERIFY(f.exitCode > 0);
        QVERIFY2(f.err.contains("D-Bus session bus"), f.err.constData());
        // Nothing may reach standard output, or a reader could take the failure for a payload such
        // as the empty one that means no player.
        QVERIFY(f.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(AdapterStreamTest)
#include "AdapterStreamTest.moc"
