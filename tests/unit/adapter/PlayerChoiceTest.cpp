// Which player the adapter reports.
#include "adapter/PlayerChoice.h"

#include <QTest>

using namespace velmora::adapter;

using Ranks = std::vector<PlayerRank>;
using Statuses = std::vector<PlayerStatus>;
using Choice = std::optional<std::size_t>;
// Lets addColumn and QFETCH carry the vector, since Qt Test passes table cells through the
// meta-type system.
Q_DECLARE_METATYPE(Ranks)
Q_DECLARE_METATYPE(Statuses)

class PlayerChoiceTest : public QObject {
    Q_OBJECT

private slots:
    void withHistory_data() {
        QTest::addColumn<Ranks>("ranks");
        QTest::addColumn<int>("expected"); // -1: none
        QTest::newRow("no players") << Ranks{} << -1;
        QTest::newRow("one paused") << Ranks{{false, 4}} << 0;
        // The flag outranks the number: index 0 wins with 1 against 9 because it alone is playing.
        QTest::newRow("playing beats a later status change") << Ranks{{true, 1}, {false, 9}} << 0;
        // The highest number, 7, sits in the middle, so taking the first or the last playing entry
        // would fail here.
        QTest::newRow("latest to start playing") << Ranks{{true, 3}, {true, 7}, {true, 5}} << 1;
        QTest::newRow("none playing: latest status change") << Ranks{{false, 2}, {false, 8}, {false, 6}} << 1;
    }
    void withHistory() {
        QFETCH(Ranks, ranks);
        QFETCH(int, expected);
        // -1 has to become an empty optional here; converted to std::size_t it would be a huge
        // index instead.
        QCOMPARE(choosePlayer(ranks), expected < 0 ? Choice() : Choice(expected));
    }

    void withoutHistory_data() {
        QTest::addColumn<Statuses>("players");
        QTest::addColumn<int>("expected");
        QTest::newRow("no players") << Statuses{} << -1;
        // The better player is listed second, so returning the first entry would fail this row.
        QTest::newRow("playing first")
            << Statuses{{"org.mpris.MediaPlayer2.a", "Paused"}, {"org.mpris.MediaPlayer2.b", "Playing"}} << 1;
        QTest::newRow("paused before stopped")
            << Statuses{{"org.mpris.MediaPlayer2.a", "Stopped"}, {"org.mpris.MediaPlayer2.b", "Paused"}} << 1;
        QTest::newRow("unknown status counts as stopped")
            << Statuses{{"org.mpris.MediaPlayer2.a", ""}, {"org.mpris.MediaPlayer2.b", "Paused"}} << 1;
        // Name order decides, not list order: the name ending in "a" is listed second, so the
        // answer is index 1 although "c" comes first.
        QTest::newRow("ties: lowest name") << Statuses{{"org.mpris.MediaPlayer2.c", "Playing"},
                                                       {"org.mpris.MediaPlayer2.a", "Playing"},
                                                       {"org.mpris.MediaPlayer2.b", "Playing"}}
                                           << 1;
    }
    void withoutHistory() {
        QFETCH(Statuses, players);
        QFETCH(int, expected);
        QCOMPARE(choosePlayerWithoutHistory(players), expected < 0 ? Choice() : Choice(expected));
    }
};

QTEST_GUILESS_MAIN(PlayerChoiceTest)
#include "PlayerChoiceTest.moc"
