/*
 * Checks how MenuBarSpace turns status-item frames into the free room right of each notch, and
 * when it does the work. A measurement is queued on a serial queue, reads the items through a
 * StatusItemSource and posts its result to the main queue. Both queues are manual here, so a test
 * decides when each half runs; one test uses the real thread-backed queue instead. The debug log
 * line is compared as well, since it shows the item count and extent that the result alone does
 * not.
 */
#include "notch/MenuBarSpace.h"
#include "notch/SerialQueue.h"
#include "platform/StatusItemSource.h"

#include "ManualMainQueue.h"

#include <QLoggingCategory>
#include <QTest>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace velmora;
using velmora::test::ManualMainQueue;

using Probes = std::vector<MenuBarSpace::Probe>;
using Bands = std::vector<MenuBarSpace::Band>;
using Frames = std::vector<QRectF>;
using Result = MenuBarSpace::Result;
Q_DECLARE_METATYPE(Probes)
Q_DECLARE_METATYPE(Bands)
Q_DECLARE_METATYPE(Frames)
Q_DECLARE_METATYPE(Result)

namespace {

// Runs queued work only when the test says so.
class ManualSerialQueue final : public SerialQueue {
public:
    void async(std::function<void()> job) override { jobs.push_back(std::move(job)); }
    void runAll() {
        // Each job is moved out and erased before it runs, so a job may queue another without
        // invalidating the one running. The loop then picks up the new job in the same call.
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.erase(jobs.begin());
            job();
        }
    }
    std::vector<std::function<void()>> jobs;
};

// Applications with or without a status-item area; counts what is asked.
class FakeStatusItems final : public StatusItemSource {
public:
    bool trusted = true;
    std::vector<qint32> running;
    std::map<qint32, std::optional<Frames>> items; // absent or none: no status-item area
    int listings = 0;
    std::vector<qint32> itemReads;

    bool isTrusted() override { return trusted; }
    std::vector<qint32> applications() override {
        ++listings;
        return running;
    }
    // Not recorded in `itemReads`, so the scan for owners leaves no trace there and only real
    // reads of frames are counted.
    bool hasStatusItems(qint32 owner) override {
        auto it = items.find(owner);
        return it != items.end() && it->second.has_value();
    }
    std::optional<Frames> statusItems(qint32 owner) override {
        // Noted before the lookup, so a read that finds no area still counts.
        itemReads.push_back(owner);
        auto it = items.find(owner);
        return it == items.end() ? std::nullopt : it->second;
    }
};

// `space` owns the source and the queue through the unique_ptrs; the raw pointers only let a test
// reach them and must not be deleted. `space` has to stay the last member, because its initialiser
// uses the three above it.
struct Fixture {
    ManualMainQueue main;
    FakeStatusItems* source = new FakeStatusItems;
    ManualSerialQueue* queue = new ManualSerialQueue;
    MenuBarSpace space{main, std::unique_ptr<StatusItemSource>(source), std::unique_ptr<SerialQueue>(queue)};

    // Makes the asynchronous call look synchronous. The serial queue must run first, since only
    // its job posts the completion that `runPosted` then delivers.
    Result measure(const Probes& probes, const Bands& bands) {
        std::optional<Result> result;
        space.measure(probes, bands, [&](Result r) { result = std::move(r); });
        queue->runAll();
        main.runPosted();
        // If no completion arrives, this made-up id and room of -1 come back. No expected result
        // contains them, so the comparison fails instead of passing on an empty map.
        return result.value_or(Result{{0xdead, -1.0}});
    }
};

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
// A band is left edge, top and width. A probe is an id, the notch's right edge and the screen's
// right edge, so this pair leaves 1512 - 848 = 664 points when nothing stands there.
const Bands oneScreen{{0, 0, 1512}};
const Probes oneNotch{{1, 848, 1512}};

} // namespace

class MenuBarSpaceTest : public QObject {
    Q_OBJECT
private slots:
    // Debug output must be on, because a test fails when a message it announced with
    // `ignoreMessage` never appears.
    void init() { QLoggingCategory::setFilterRules(QStringLiteral("menubar.debug=true")); }

    void roomRightOfTheNotch_data() {
        QTest::addColumn<Probes>("probes");
        QTest::addColumn<Bands>("bands");
        QTest::addColumn<Frames>("frames");
        QTest::addColumn<Result>("expected");
        QTest::addColumn<QString>("logLine");

        // Items whose leftmost left edge lies 300 points from the right edge: 1512 - 300 - 848.
        QTest::newRow("room 364") << oneNotch << oneScreen
                                  << Frames{{1300, 2, 30, 20}, {1212, 2, 22, 20}, {1250, 0, 40, 24}}
                                  << Result{{1, 364.0}}
                                  << "status items: 3, leftmost 300.000000 pt from the right";
        QTest::newRow("no items: the full distance")
            << oneNotch << oneScreen << Frames{} << Result{{1, 664.0}}
            << "status items: 0, leftmost 0.000000 pt from the right";
        // The item reaches 812 points in from the right edge, which would leave 1512 - 812 - 848 =
        // -148, so the room is clamped to 0.
        QTest::newRow("items past the notch: 0")
            << oneNotch << oneScreen << Frames{{700, 0, 20, 24}} << Result{{1, 0.0}}
            << "status items: 1, leftmost 812.000000 pt from the right";
        QTest::newRow("top 5.9 below the band counts")
            << oneNotch << oneScreen << Frames{{1212, 5.9, 22, 20}} << Result{{1, 364.0}}
            << "status items: 1, leftmost 300.000000 pt from the right";
        // The distance counts in both directions and the limit itself is excluded. The log still
        // says 2 items, because the count is taken before frames are matched to a band.
        QTest::newRow("top 6 away from the band does not")
            << oneNotch << oneScreen << Frames{{1212, 6, 22, 20}, {1212, -6, 22, 20}} << Result{{1, 664.0}}
            << "status items: 2, leftmost 0.000000 pt from the right";
        // Zero and negative widths are dropped before counting, so the log says 1. The remaining
        // item at 1492 takes 20 points: 664 - 20 = 644.
        QTest::newRow("width 0 is no item")
            << oneNotch << oneScreen << Frames{{1212, 0, 0, 24}, {1412, 0, -5, 24}, {1492, 0, 20, 24}}
            << Result{{1, 644.0}} << "status items: 1, leftmost 20.000000 pt from the right";
        // A band includes its left edge but not its right one: x = 1512 belongs to a screen
        // starting there, not to the one ending there.
        QTest::newRow("left of the band or at its right edge: no screen's")
            << oneNotch << oneScreen << Frames{{-20, 0, 20, 24}, {1512, 0, 20, 24}} << Result{{1, 664.0}}
            << "status items: 2, leftmost 0.000000 pt from the right";
        // The larger extent (400 on the second screen) is applied to both notches.
        QTest::newRow("two screens: the larger distance for both")
            << Probes{{1, 848, 1512}, {2, 2572, 3432}} << Bands{{0, 0, 1512}, {1512, 0, 1920}}
            << Frames{{1212, 0, 22, 24}, {3032, 0, 22, 24}} << Result{{1, 264.0}, {2, 460.0}}
            << "status items: 2, leftmost 400.000000 pt from the right";
        // A secondary screen above the primary one has a negative top.
        QTest::newRow("a screen above the primary")
            << Probes{{1, 848, 1512}, {2, 1200, 1920}} << Bands{{0, 0, 1512}, {0, -1080, 1920}}
            << Frames{{1720, -1078, 22, 20}} << Result{{1, 464.0}, {2, 520.0}}
            << "status items: 1, leftmost 200.000000 pt from the right";
        // A probe that is not a number gives 0 instead of spreading into the result. The frame at
        // such a position is counted but matches no band, so the second probe keeps its full 664.
        QTest::newRow("not a number: 0")
            << Probes{{1, notANumber, 1512}, {2, 848, 1512}} << oneScreen << Frames{{notANumber, 0, 20, 24}}
            << Result{{1, 0.0}, {2, 664.0}} << "status items: 1, leftmost 0.000000 pt from the right";
        // The items are read and logged even when nobody asked about a notch; only the result is
        // empty.
        QTest::newRow("no probe") << Probes{} << oneScreen << Frames{{1212, 0, 22, 24}} << Result{}
                                  << "status items: 1, leftmost 300.000000 pt from the right";
    }
    void roomRightOfTheNotch() {
        QFETCH(Probes, probes);
        QFETCH(Bands, bands);
        QFETCH(Frames, frames);
        QFETCH(Result, expected);
        QFETCH(QString, logLine);

        Fixture f;
        f.source->running = {7};
        f.source->items[7] = frames;
        QTest::ignoreMessage(QtDebugMsg, qPrintable(logLine));
        QCOMPARE(f.measure(probes, bands), expected);
    }

    void notTrustedMapsEveryProbeToNone() {
        Fixture f;
        f.source->trusted = false;
        f.source->running = {7};
        f.source->items[7] = Frames{{1212, 0, 22, 24}};
        QTest::ignoreMessage(QtDebugMsg, "no Accessibility permission: menu bar room unknown");
        const Result result = f.measure(Probes{{1, 848, 1512}, {2, 1200, 1920}}, oneScreen);
        QCOMPARE(result, (Result{{1, std::nullopt}, {2, std::nullopt}}));
        // Permission is checked first: without it neither the application list nor any frame is
        // requested, and each probe maps to none, which is distinct from a room of 0.
        QCOMPARE(f.source->listings, 0);
        QVERIFY(f.source->itemReads.empty());
    }

    void ownersAreRescannedOnlyAfterThirtySeconds() {
        // These measurements are about caching, so logging is off and no messages need announcing.
        QLoggingCategory::setFilterRules(QStringLiteral("menubar.debug=false"));
        Fixture f;
        f.source->running = {3, 5, 9};
        f.source->items[5] = Frames{{1312, 0, 22, 24}}; // 200 from the right
        f.source->items[9] = Frames{};                  // an empty status-item area still owns one

        QCOMPARE(f.measure(oneNotch, oneScreen), (Result{{1, 464.0}}));
        QCOMPARE(f.source->listings, 1);
        // Application 3 has no area at scan time and is not read, while 9 has an empty one and is.
        QCOMPARE(f.source->itemReads, (std::vector<qint32>{5, 9}));

        // Application 3 gains items, 5 loses its area: between scans only the known owners are read.
        f.source->items[3] = Frames{{1212, 0, 22, 24}};
        f.source->items[5] = std::nullopt;
        f.main.advance(10);
        // Owner 5 is still read but yields nothing, and the new items of 3 go unseen, so the room
        // is the full 664.
        QCOMPARE(f.measure(oneNotch, oneScreen), (Result{{1, 664.0}}));
        QCOMPARE(f.source->listings, 1);
        QCOMPARE(f.source->itemReads, (std::vector<qint32>{5, 9, 5, 9}));

        f.main.advance(20); // 30 s after the scan: not yet more than 30
        f.measure(oneNotch, oneScreen);
        QCOMPARE(f.source->listings, 1);

        f.main.advance(1); // 31 s
        // The rescan replaces the owners 5 and 9 with 3 and 9. The item of 3 at 1212 takes 300
        // points: 664 - 300 = 364.
        QCOMPARE(f.measure(oneNotch, oneScreen), (Result{{1, 364.0}}));
        QCOMPARE(f.source->listings, 2);
        QCOMPARE(f.source->itemReads, (std::vector<qint32>{5, 9, 5, 9, 5, 9, 3, 9}));
    }

    void completionsComeLaterOnTheMainQueueOnceEachInOrder() {
        Fixture f;
        std::vector<int> done;
        f.space.measure(oneNotch, oneScreen, [&](Result) { done.push_back(1); });
        f.space.measure(oneNotch, oneScreen, [&](Result) { done.push_back(2); });
        QVERIFY(done.empty()); // nothing runs inside measure
        // One announcement covers one message, so two measurements need two.
        QTest::ignoreMessage(QtDebugMsg, "status items: 0, leftmost 0.000000 pt from the right");
        QTest::ignoreMessage(QtDebugMsg, "status items: 0, leftmost 0.000000 pt from the right");
        f.queue->runAll();
        QVERIFY(done.empty()); // measured, but not yet delivered on the main thread
        f.main.runPosted();
        QCOMPARE(done, (std::vector<int>{1, 2}));
    }

    // Uses a real thread. `ran` needs no lock, because jobs never overlap and the caller reads it
    // only after the queue is destroyed; `onCaller` is atomic all the same.
    void threadQueueRunsInOrderOffTheCallerAndFinishesOnDestruction() {
        std::vector<int> ran;
        std::atomic<bool> onCaller = false;
        const auto caller = std::this_thread::get_id();
        {
            ThreadSerialQueue queue(MenuBarSpace::queueLabel);
            for (int i = 0; i < 100; ++i)
                queue.async([&, i] {
                    if (std::this_thread::get_id() == caller) onCaller = true;
                    ran.push_back(i); // serial: no two jobs at once
                });
        } // still-queued jobs run before the thread ends
        // The size check is needed beside the order check, since an empty or shortened list would
        // also be sorted.
        QCOMPARE(ran.size(), size_t(100));
        QVERIFY(std::is_sorted(ran.begin(), ran.end()));
        QVERIFY(!onCaller);
    }
};

QTEST_GUILESS_MAIN(MenuBarSpaceTest)
#include "MenuBarSpaceTest.moc"
