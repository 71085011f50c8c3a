// The values that cross the adapter boundary: extrapolated positions and command arguments.
#include "nowplaying/AdapterCommand.h"
#include "nowplaying/NowPlaying.h"

#include <QTest>

#include <limits>

using namespace velmora;

// The data-driven tests pair a _data slot, which fills a table, with the slot of the same name,
// which Qt Test runs once per row. They pin how a NowPlaying position is carried forward from its
// timestamp and how a position in seconds becomes the text of a seek command. The last test fixes
// the exact argument lists, since the receiving process sees nothing but those strings.
class ProtocolTest : public QObject {
    Q_OBJECT

private slots:
    void elapsedAt_data() {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("after"); // seconds past the timestamp
        QTest::addColumn<double>("expected");
        QTest::newRow("playing at 1") << true << 1.0 << 30.0 << 200.0 << 10.0 << 40.0;
        QTest::newRow("playing at 2") << true << 2.0 << 30.0 << 200.0 << 10.0 << 50.0;
        QTest::newRow("rate 0 while playing runs at 1") << true << 0.0 << 30.0 << 200.0 << 10.0 << 40.0;
        QTest::newRow("negative rate runs at 1") << true << -1.0 << 30.0 << 200.0 << 10.0 << 40.0;
        // 195 + 10 gives 205, past the 200-second end, so the result stops at 200. The next row
        // has the same numbers but a duration of 0, which means unknown, and 205 stands.
        QTest::newRow("capped at the duration") << true << 1.0 << 195.0 << 200.0 << 10.0 << 200.0;
        QTest::newRow("no duration, no cap") << true << 1.0 << 195.0 << 0.0 << 10.0 << 205.0;
        QTest::newRow("not below 0") << true << 1.0 << -20.0 << 200.0 << 10.0 << 0.0;
        // 5 - 10 gives -5, so the lower bound must also hold when the clock reads earlier than the
        // timestamp.
        QTest::newRow("instant before the timestamp") << true << 1.0 << 5.0 << 200.0 << -10.0 << 0.0;
        QTest::newRow("paused: frozen") << false << 1.0 << 30.0 << 200.0 << 10.0 << 30.0;
        // A paused position is returned as reported. Neither bound applies, so -3 stays -3 and, in
        // the next row, 250 stays beyond a duration of 200.
        QTest::newRow("paused: negative kept") << false << 0.0 << -3.0 << 200.0 << 10.0 << -3.0;
        QTest::newRow("paused: beyond the end kept") << false << 0.0 << 250.0 << 200.0 << 10.0 << 250.0;
    }
    void elapsedAt() {
        QFETCH(bool, playing);
        QFETCH(double, rate);
        QFETCH(double, elapsed);
        QFETCH(double, duration);
        QFETCH(double, after);
        QFETCH(double, expected);
        const double timestamp = 1'700'000'000.0;
        // The initializer is positional and takes duration before elapsed, the reverse of the
        // column order above. Both are doubles, so swapping them would still compile.
        const NowPlaying np{"T", "", "", "", playing, duration, elapsed, timestamp, rate};
        QCOMPARE(np.elapsedAt(timestamp + after), expected);
    }

    void seekArgument_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("argument");
        QTest::newRow("whole seconds") << 42.0 << "42000000";
        QTest::newRow("fraction") << 42.5 << "42500000";
        // 1.0000009 s is 1000000.9 microseconds. Rounding would give 1000001, but the fraction is
        // cut off.
        QTest::newRow("truncated, not rounded") << 1.0000009 << "1000000";
        QTest::newRow("below a microsecond") << 0.0000009 << "0";
        QTest::newRow("negative clamps to 0") << -3.0 << "0";
        // The text must be a plain 0, without the sign a floating-point -0 can print.
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0";
        QTest::newRow("long track") << 86400.25 << "86400250000";
        // The cap is 2^63 - 1024, the largest double below 2^63. The next double is 2^63 itself,
        // which no longer fits a signed 64-bit integer.
        QTest::newRow("enormous is capped") << 1e300 << "9223372036854774784";
        QTest::newRow("infinite is capped")
            << std::numeric_limits<double>::infinity() << "9223372036854774784";
    }
    void seekArgument() {
        QFETCH(double, seconds);
        QFETCH(QString, argument);
        QCOMPARE(adapter::seekArgument(seconds), argument);
    }

    void commandLines() {
        // The script path comes first, then the framework path, then the command's own arguments
        // in their given order.
        QCOMPARE(adapter::invocation("/s.pl", "/F.framework", adapter::streamArguments()),
                 QStringList({"/s.pl", "/F.framework", "stream", "--micros", "--debounce=30"}));
        QCOMPARE(adapter::playArguments(), QStringList({"send", "0"}));
        QCOMPARE(adapter::pauseArguments(), QStringList({"send", "1"}));
        QCOMPARE(adapter::nextTrackArguments(), QStringList({"send", "4"}));
        QCOMPARE(adapter::previousTrackArguments(), QStringList({"send", "5"}));
        // The seek command uses the same microsecond text as seekArgument: 7.25 s becomes 7250000.
        QCOMPARE(adapter::seekArguments(7.25), QStringList({"seek", "7250000"}));
    }
};

QTEST_GUILESS_MAIN(ProtocolTest)
#include "ProtocolTest.moc"
