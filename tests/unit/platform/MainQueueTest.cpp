#include "platform/QtMainQueue.h"

#include "ManualMainQueue.h"

#include <QDateTime>
#include <QTest>
#include <QThread>

#include <limits>
#include <thread>
#include <vector>

using namespace velmora;
using velmora::test::ManualMainQueue;

class MainQueueTest : public QObject {
    Q_OBJECT
private slots:
    void jobsRunAtTheirDueTimeInOrder() {
        ManualMainQueue q;
        std::vector<std::pair<int, double>> ran;
        q.after(2.0, [&] { ran.push_back({2, q.now()}); });
        q.after(1.0, [&] { ran.push_back({1, q.now()}); });
        q.after(1.0, [&] { ran.push_back({3, q.now()}); }); // same instant: posting order
        q.advance(0.999);
        QVERIFY(ran.empty());
        q.advance(5.0);
        QCOMPARE(ran, (std::vector<std::pair<int, double>>{{1, 1.0}, {3, 1.0}, {2, 2.0}}));
        QCOMPARE(q.now(), 5.999);
        QCOMPARE(q.wallNow(), 1'700'000'000.0 + 5.999);
    }

    void keptJobCancellationRules() {
        ManualMainQueue q;
        int first = 0, second = 0;
        {
            KeptJob slot;
            slot.start(q, 1.0, [&] { ++first; });
            QVERIFY(slot.isPending());
            q.advance(0.5);
            slot.start(q, 1.0, [&] { ++second; }); // a new job of the kind cancels the previous one
            q.advance(0.6);                        // the first one's wait is over: it must not run
            QCOMPARE(first, 0);
            QCOMPARE(second, 0);
            q.advance(0.4);
            QCOMPARE(second, 1);
            QVERIFY(!slot.isPending());

            slot.start(q, 1.0, [&] { ++second; });
            slot.cancel();
            q.advance(2.0);
            QCOMPARE(second, 1);

            slot.start(q, 1.0, [&] { ++second; });
        } // the owner (and its slot) is gone before the wait ends
        q.advance(2.0);
        QCOMPARE(second, 1);
        QCOMPARE(q.pendingTimers(), 0);
    }

    void cancelledAfterDueButBeforeRunning() {
        // Two jobs due at the same instant: the first cancels the second, which must then not run
        // even though its wait is already over.
        ManualMainQueue q;
        int ran = 0;
        JobHandle second;
        q.after(1.0, [&] { second->cancel(); });
        second = q.after(1.0, [&] { ++ran; });
        q.advance(1.0);
        QCOMPARE(ran, 0);
    }

    void jobsOfAGoneOwnerDoNothing() {
        ManualMainQueue q;
        int ran = 0;
        auto* owner = new QObject;
        q.after(1.0, owner, [&] { ++ran; });
        q.post(owner, [&] { ++ran; });
        delete owner;
        q.advance(2.0);
        QCOMPARE(ran, 0);
    }

    void repeatingTimerLivesWithItsHandle() {
        ManualMainQueue q;
        int ticks = 0;
        JobHandle timer = q.every(2.0, 0.5, [&] { ++ticks; });
        q.advance(6.5);
        QCOMPARE(ticks, 3);
        timer->cancel();
        q.advance(10);
        QCOMPARE(ticks, 3);
        timer = q.every(2.0, 0.5, [&] { ++ticks; });
        timer.reset(); // nobody holds it any more
        q.advance(10);
        QCOMPARE(ticks, 3);
        QCOMPARE(q.pendingTimers(), 0);
    }

    // Waits read from a file a user can edit: not a number and negative run at the next turn,
    // +infinity never, in both queues.
    void everyWaitIsDefined() {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        ManualMainQueue m;
        std::vector<int> manual;
        m.after(nan, [&] { manual.push_back(1); });
        m.after(-3, [&] { manual.push_back(2); });
        m.after(inf, [&] { manual.push_back(3); });
        m.advance(0);
        QCOMPARE(manual, (std::vector<int>{1, 2}));
        m.advance(1e9);
        QCOMPARE(manual, (std::vector<int>{1, 2}));

        QtMainQueue q;
        std::vector<int> real;
        q.after(nan, [&] { real.push_back(1); });
        q.after(-3, [&] { real.push_back(2); });
        JobHandle never = q.after(inf, [&] { real.push_back(3); });
        JobHandle neverRepeating = q.every(inf, 0, [&] { real.push_back(4); });
        QTRY_COMPARE_WITH_TIMEOUT(real.size(), size_t(2), 2000);
        QTest::qWait(20);
        QCOMPARE(real, (std::vector<int>{1, 2}));
        QVERIFY(!never->isFinished());
    }

    void postsRunInOrderIncludingNestedOnes() {
        ManualMainQueue q;
        std::vector<int> order;
        q.post([&] {
            order.push_back(1);
            q.post([&] { order.push_back(3); });
        });
        q.post([&] { order.push_back(2); });
        QVERIFY(order.empty());
        q.runPosted();
        QCOMPARE(order, (std::vector<int>{1, 2, 3}));
    }

    // The production queue on a real event loop: cancellation stops the timer, posts from another
    // thread arrive on this one.
    void qtQueueRunsAndCancels() {
        QtMainQueue q;
        int ran = 0, cancelled = 0;
        q.after(0.01, [&] { ++ran; });
        JobHandle c = q.after(0.01, [&] { ++cancelled; });
        c->cancel();
        QTRY_COMPARE_WITH_TIMEOUT(ran, 1, 2000);
        QTest::qWait(30);
        QCOMPARE(cancelled, 0);

        Qt::HANDLE mainThread = QThread::currentThreadId();
        Qt::HANDLE ranOn = nullptr;
        std::thread t([&] { q.post([&] { ranOn = QThread::currentThreadId(); }); });
        t.join();
        QTRY_VERIFY_WITH_TIMEOUT(ranOn != nullptr, 2000);
        QCOMPARE(ranOn, mainThread);

        int ticks = 0;
        JobHandle every = q.every(0.01, 0.0, [&] { ++ticks; });
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 2, 2000);
        every->cancel();
        const int at = ticks;
        QTest::qWait(50);
        QCOMPARE(ticks, at);

        const double before = q.now();
        QTest::qWait(20);
        QVERIFY(q.now() - before >= 0.019);
        QVERIFY(std::abs(q.wallNow() - QDateTime::currentMSecsSinceEpoch() / 1000.0) < 1.0);
    }
};

QTEST_GUILESS_MAIN(MainQueueTest)
#include "MainQueueTest.moc"
