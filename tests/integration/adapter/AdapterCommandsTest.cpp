// The adapter's command lines against test players on a private session bus.
#include "AdapterHarness.h"

using namespace adapter_test;

// Cases that need a player run it as a separate process and judge a command by two things: the
// adapter's exit code and the "call ..." lines the player prints. Players and streams are locals,
// so their destructors end the processes before the next case. That matters because a player still
// on the bus could be chosen as the target of a later command.
class AdapterCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Only the presence of an address is checked, not that the bus is private. The bus must
        // hold no other players, since the cases below count on knowing every possible target.
        QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "needs the private session bus");
    }

    void commandReachesThePlayer_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("call");
        QTest::newRow("send 0") << QStringList{"send", "0"} << QByteArray("call Play\n");
        QTest::newRow("send 1") << QStringList{"send", "1"} << QByteArray("call Pause\n");
        QTest::newRow("send 2") << QStringList{"send", "2"} << QByteArray("call PlayPause\n");
        QTest::newRow("send 3") << QStringList{"send", "3"} << QByteArray("call Stop\n");
        QTest::newRow("send 4") << QStringList{"send", "4"} << QByteArray("call Next\n");
        QTest::newRow("send 5") << QStringList{"send", "5"} << QByteArray("call Previous\n");
        // The position is in microseconds and is passed on unchanged: 42000000 is 42 s. The track
        // id in the expected call is the one the player announces below.
        QTest::newRow("seek") << QStringList{"seek", "42000000"}
                              << QByteArray("call SetPosition /t/7 42000000\n");
        // Zero is a valid target, the start of the track, and must arrive as a call like any
        // other.
        QTest::newRow("seek 0") << QStringList{"seek", "0"} << QByteArray("call SetPosition /t/7 0\n");
    }
    void commandReachesThePlayer() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, call);
        Player player(QStringLiteral("cmd"));
        QVERIFY(player.start());
        // The 300 s length keeps the 42 s target inside the track, and the track id is what makes
        // SetPosition possible.
        player.track({{"title", "Seven"}, {"trackid", "/t/7"}, {"length", 300'000'000}});
        player.command("status Playing");

        const Finished f = runAdapter(arguments);
        QCOMPARE(f.exitCode, 0);
        QVERIFY(player.waitForOutput(call));
        // Waiting for the text alone would also pass if the command arrived twice or brought
        // another call along, so the calls are counted.
        QVERIFY2(player.output().count("call ") == 1, player.output().constData());
    }

    // A player without track ids is moved by the offset from its current position.
    void seekWithoutTrackIdUsesAnOffset() {
        Player player(QStringLiteral("noid"));
        QVERIFY(player.start());
        player.track({{"title", "Untracked"}});
        player.command("position 10000000"); // paused at 10 s
        player.command("status Paused");

        // The target is absolute but the player must get the difference: 25000000 - 10000000 =
        // 15000000. Being paused holds the position at 10 s; a running player would make the
        // offset smaller by the time that passed.
        QCOMPARE(runAdapter({"seek", "25000000"}).exitCode, 0);
        QVERIFY(player.waitForOutput("call Seek 15000000\n"));
    }

    // With a stream running, a command goes to the player the stream reports, which the bus alone
    // cannot tell: here both are paused and only the order of pausing decides.
    void commandFollowsTheStreamsChoice() {
        Player a(QStringLiteral("aaa"));
        Player b(QStringLiteral("bbb"));
        QVERIFY(a.start());
        QVERIFY(b.start());
        a.track({{"title", "A"}, {"trackid", "/a/1"}});
        b.track({{"title", "B"}, {"trackid", "/b/1"}});
        a.command("status Playing");
        b.command("status Paused");

        Stream stream;
        QVERIFY(stream.start());
        // Reads the merged state afresh at each poll and wants title and playing to match
        // together, so a half-finished switch does not count.
        const auto shows = [&stream](const char* title, bool playing) {
            return stream.state().value("title") == QJsonValue(title) &&
                   stream.state().value("playing") == QJsonValue(playing);
        };
        QTRY_VERIFY_WITH_TIMEOUT(shows("A", true), 5000);
        // Each step is seen in the stream before the next: the players are separate processes, and
        // a command to one may otherwise overtake a command to the other.
        a.command("status Paused"); // both paused, A the more recent
        QTRY_VERIFY_WITH_TIMEOUT(shows("A", false), 5000);
        b.command("status Playing");
        QTRY_VERIFY_WITH_TIMEOUT(shows("B", true), 5000);
        b.command("status Paused"); // both paused, B the more recent
        QTRY_VERIFY_WITH_TIMEOUT(shows("B", false), 5000);
        // Leaves time for a late line, so that B is shown to be the settled choice and not a
        // passing one.
        QTest::qWait(300);
        QCOMPARE(stream.state().value("title"), QJsonValue("B"));

        QCOMPARE(runAdapter({"send", "0"}).exitCode, 0);
        QVERIFY(b.waitForOutput("call Play\n"));
        // The player acts on Play and the stream reports it. This must be seen before the stream
        // is stopped, because the fallback below depends on B being the one that plays.
        QTRY_COMPARE_WITH_TIMEOUT(stream.state().value("playing"), QJsonValue(true), 5000);
        QVERIFY(!a.output().contains("call "));

        // Without the stream the choice falls back to the bus alone: playing first.
        QCOMPARE(stream.stop(), 0);
        // B is now playing and A is still paused, so the bus alone is enough to pick B.
        QCOMPARE(runAdapter({"send", "1"}).exitCode, 0);
        QVERIFY(b.waitForOutput("call Pause\n"));
    }

    void withoutPlayerNothingHappens_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("send") << QStringList{"send", "2"};
        QTest::newRow("seek") << QStringList{"seek", "1000000"};
    }
    // Having no player to act on is not an error: the adapter exits with 0 and prints nothing.
    void withoutPlayerNothingHappens() {
        QFETCH(QStringList, arguments);
        const Finished f = runAdapter(arguments);
        QCOMPARE(f.exitCode, 0);
        QVERIFY(f.out.isEmpty());
    }

    void badCommandLineIsRefused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("unknown") << QStringList{"dance"};
        // 5 is the highest command accepted, so 6 is the first number past the range.
        QTest::newRow("send 6") << QStringList{"send", "6"};
        QTest::newRow("send 9") << QStringList{"send", "9"};
        QTest::newRow("send -1") << QStringList{"send", "-1"};
        QTest::newRow("send none") << QStringList{"send"};
        // A sign is refused even though +5 would read as a number.
        QTest::newRow("seek signed") << QStringList{"seek", "+5"};
        QTest::newRow("seek fraction") << QStringList{"seek", "1.5"};
        // Twenty digits are more than a signed 64-bit integer holds (about 9.2e18), so the value
        // must be refused rather than wrapped or clamped.
        QTest::newRow("seek overflow") << QStringList{"seek", "99999999999999999999"};
        QTest::newRow("stream option") << QStringList{"stream", "--debounce=x"};
    }
    void badCommandLineIsRefused() {
        QFETCH(QStringList, arguments);
        // A playing bystander is the likeliest target, so it would show a call if a refused
        // command line were carried out after all.
        Player player(QStringLiteral("bystander"));
        QVERIFY(player.start());
        player.command("status Playing");
        const Finished f = runAdapter(arguments);
        // Greater than zero, not merely non-zero: runAdapter gives -1 for a crash or a timeout,
        // and neither counts as a refusal.
        QVERIFY(f.exitCode > 0);
        QVERIFY2(f.err.contains("usage:"), f.err.constData());
        // A missing call cannot be waited for, so a wrong one gets a moment to arrive.
        QTest::qWait(100);
        QVERIFY(!player.output().contains("call "));
    }

    void scriptRefusesAnUnusableFramework_data() {
        QTest::addColumn<QString>("framework");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("missing") << "/nonexistent/MediaRemoteAdapter.framework" << QByteArray("not found");
        // EMPTY is a placeholder: the test function swaps in a temporary directory that exists
        // only while the row runs.
        QTest::newRow("empty") << "EMPTY" << QByteArray("missing");
    }
    void scriptRefusesAnUnusableFramework() {
        QFETCH(QString, framework);
        QFETCH(QByteArray, message);
        QTemporaryDir empty;
        if (framework == u"EMPTY") framework = empty.path();
        QProcess p;
        // Started by hand because runAdapter always passes the staged framework path.
        p.start("/usr/bin/perl", {scriptPath(), framework, "send", "0"});
        QVERIFY(p.waitForFinished(5000));
        QVERIFY(p.exitCode() != 0);
        QVERIFY2(p.readAllStandardError().contains(message), qPrintable(framework));
    }

    // The script hands over with exec: the bridge runs under the script's process id, so the
    // service's SIGTERM reaches it; and its arguments pass through a shell nowhere.
    void scriptExecsTheBridge() {
        Stream stream;
        QVERIFY(stream.start());
        // The first line shows that the bridge has taken over; before the exec, the link read
        // below would still lead to perl.
        QTRY_VERIFY_WITH_TIMEOUT(!stream.lines().isEmpty(), 5000);
        const QString exe =
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(stream.process().processId())).symLinkTarget();
        // The kernel's link holds the resolved path, so symbolic links in the stage path must be
        // resolved before comparing.
        QCOMPARE(exe, QFileInfo(bridgePath()).canonicalFilePath());
        QCOMPARE(stream.stop(), 0);

        QTemporaryDir dir;
        const QString marker = dir.filePath("injected");
        // A shell would split this at the semicolon and create the marker file. Handed over as one
        // argument, it is simply not a valid command number.
        const Finished f = runAdapter({"send", "0;touch " + marker});
        QVERIFY(f.exitCode > 0);
        QVERIFY(!QFileInfo::exists(marker));
    }

    void bridgeLinksNoGui() {
        QProcess p;
        p.start("readelf", {"-d", bridgePath()});
        QVERIFY(p.waitForFinished(10000));
        const QByteArray dynamic = p.readAllStandardOutput();
        // Checked first because the absence checks below would also pass on empty output, for
        // example if readelf could not read the file.
        QVERIFY(dynamic.contains("libQt6DBus"));
        QVERIFY(!dynamic.contains("libQt6Gui"));
        QVERIFY(!dynamic.contains("libQt6Widgets"));
        QVERIFY(!dynamic.contains("libxcb"));
        QVERIFY(!dynamic.contains("libX11"));
    }
};

QTEST_GUILESS_MAIN(AdapterCommandsTest)
#include "AdapterCommandsTest.moc"
