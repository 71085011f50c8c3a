// The expanded player's controls on virtual time: the scrubber's timeline and labels, drag and
// click seeking, and the round buttons' hover, press and click.
#include "views/ControlButton.h"
#include "views/Scrubber.h"

#include "ManualMainQueue.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Each test gives a Scrubber or ControlButton its own ManualMainQueue, so time stands still until
// the test calls advance(). A track snapshot stamped with the queue's wallNow() goes in through
// setInfo(), setShown(true) starts the timeline, and the outcome is read back through layout(row).
// Pointer tests feed hover, press, move and release by hand, and collect seeks or clicks through
// callbacks that write to locals.
NowPlaying track(double duration, double elapsed, bool playing, double timestamp) {
    NowPlaying info;
    info.title = "Song";
    info.duration = duration;
    info.elapsed = elapsed;
    info.isPlaying = playing;
    info.timestamp = timestamp;
    info.rate = 1;
    return info;
}

// A row 400 wide: the bar runs from x 48 to 348 (after the 38-point label and 10 of spacing).
const QRectF row(0, 100, 400, Scrubber::rowHeight);
// These turn a fraction of the bar into seconds: on a 200-second track, barLeft + barWidth / 4 is
// x 123, which stands for 50 seconds.
constexpr double barLeft = 48, barWidth = 300;

} // namespace

// Has no members, so the tests share nothing and can run alone or in any order.
class ExpandedControlsTest : public QObject {
    Q_OBJECT

private slots:
    void timelineTicksOnlyWhileShown() {
        ManualMainQueue queue;
        Scrubber scrubber(queue);
        scrubber.setInfo(track(200, 10, true, queue.wallNow()));
        // A playing track alone must not queue a timer; only showing the scrubber starts the
        // ticks.
        QCOMPARE(queue.pendingTimers(), 0);
        scrubber.setShown(true);
        QCOMPARE(scrubber.layout(row).elapsedText, "0:10");
        queue.advance(0.4); // between ticks the shown position holds
        QCOMPARE(scrubber.layout(row).position, 10.0);
        // 0.4 + 0.1 reaches the half-second tick, so the position steps from 10 to 10.5.
        queue.advance(0.1);
        QCOMPARE(scrubber.layout(row).position, 10.5);
        // Now 3 seconds after the snapshot: 10 + 3 = 13 elapsed, and 200 − 13 = 187 left, which
        // reads 3:07.
        queue.advance(2.5);
        QCOMPARE(scrubber.layout(row).elapsedText, "0:13");
        QCOMPARE(scrubber.layout(row).remainingText, "-3:07");
        scrubber.setShown(false);
        QCOMPARE(queue.pendingTimers(), 0);
    }

    void pausingStopsTheLabelAtOnce() {
        ManualMainQueue queue;
        Scrubber scrubber(queue);
        scrubber.setInfo(track(200, 10, true, queue.wallNow()));
        scrubber.setShown(true);
        queue.advance(1.2);
        // The last tick fell at 1.0 s and the next is due at 1.5 s. The paused snapshot must
        // replace the shown position now, without waiting for that tick.
        scrubber.setInfo(track(200, 11.2, false, queue.wallNow()));
        QCOMPARE(scrubber.layout(row).position, 11.2);
        queue.advance(5);
        QCOMPARE(scrubber.layout(row).elapsedText, "0:11");
    }

    void remainingNeverGoesBelowZero() {
        ManualMainQueue queue;
        Scrubber scrubber(queue);
        NowPlaying info = track(100, 99, true, queue.wallNow());
        // At four times the speed, 2 seconds carry the position to 99 + 8 = 107, beyond the
        // 100-second end, so both the remaining time and the fill have to clamp.
        info.rate = 4;
        scrubber.setInfo(info);
        scrubber.setShown(true);
        queue.advance(2);
        QCOMPARE(scrubber.layout(row).remainingText, "-0:00");
        QCOMPARE(scrubber.layout(row).fill.width(), barWidth);
    }

    void dragPastBothEndsClampsAndSeeksOnce() {
        ManualMainQueue queue;
        Scrubber scrubber(queue);
        QList<double> seeks;
        scrubber.setOnSeek([&](double s) { seeks << s; });
        scrubber.setInfo(track(200, 50, true, queue.wallNow()));
        scrubber.setShown(true);
        QVERIFY(scrubber.press(row, {barLeft + barWidth / 2, 107}));
        // Once the press has landed on the bar, only x matters: the height of 300 does not end the
        // drag.
        scrubber.move(row, {-80, 300}); // far left, and off the row
        QCOMPARE(scrubber.layout(row).position, 0.0);
        QCOMPARE(scrubber.layout(row).fill.width(), 0.0);
        scrubber.move(row, {900, 107});
        QCOMPARE(scrubber.layout(row).position, 200.0);
        QCOMPARE(scrubber.layout(row).elapsedText, "3:20");
        QVERIFY(seeks.isEmpty());
        scrubber.release(row, {900, 107});
        QCOMPARE(seeks, QList<double>{200.0});
        QVERIFY(!scrubber.dragPosition());
        // The first release ended the drag, so a second one without a new press must not seek
        // again.
        scrubber.release(row, {900, 107});
        QCOMPARE(seeks.size(), 1);
    }

    void clickSeeksToThePoint() {
        ManualMainQueue queue;
        Scrubber scrubber(queue);
        QList<double> seeks;
        scrubber.setOnSeek([&](double s) { seeks << s; });
        scrubber.setInfo(track(200, 50, false, queue.wallNow()));
        scrubber.setShown(true);
        QVERIFY(!scrubber.press(row, {20, 107})); // the label is not the bar
        // One point below the row's top edge still counts as the bar. The target of 50 seconds
        // equals the current elapsed time, and the seek is reported all the same.
        QVERIFY(scrubber.press(row, {barLeft + barWidth / 4, 101}));
        scrubber.release(row, {barLeft + barWidth / 4, 101});
        QCOMPARE(seeks, QList<double>{50.0});
    }

    void trackGrowsWhileActive() {
        ManualMainQueue queue;
        Scrubber scrubber(queue);
        scrubber.setInfo(track(200, 50, false, queue.wallNow()));
        scrubber.setShown(true);
        QCOMPARE(scrubber.layout(row).track.height(), 5.0);
        scrubber.hover(row, {200, 107});
        QVERIFY(scrubber.layout(row).active);
        // No time has passed since the hover, so the animation must be flagged at once for frames
        // to be drawn.
        QVERIFY(scrubber.isAnimating());
        queue.advance(1);
        QCOMPARE(scrubber.layout(row).track.height(), 6.0);
        // The extra point of height is split evenly above and below, so the bar does not shift
        // while it grows.
        QCOMPARE(scrubber.layout(row).track.center().y(), row.center().y());
        scrubber.hover(row, {200, 160});
        queue.advance(1);
        QCOMPARE(scrubber.layout(row).track.height(), 5.0);
        QVERIFY(!scrubber.isAnimating());
    }

    void buttonHoverPressAndClick() {
        ManualMainQueue queue;
        int clicks = 0;
        ControlButton button(queue, "play.fill", 22, 42, [&] { ++clicks; });
        const QPointF c(100, 50);
        QVERIFY(!button.hover(c, {100, 72})); // just outside the 21-point circle
        QVERIFY(button.hover(c, {100, 70}));
        queue.advance(0.15);
        QCOMPARE(button.hoverOpacityNow(), 0.12);
        // About 11 points from the centre, so press and release both fall inside the circle
        // without being on its middle.
        QVERIFY(button.press(c, {110, 55}));
        queue.advance(1);
        QCOMPARE(button.scaleNow(), 0.86);
        button.release(c, {110, 55});
        QCOMPARE(clicks, 1);
        queue.advance(1);
        QCOMPARE(button.scaleNow(), 1.0);
        // A press that ends outside the circle is no click.
        QVERIFY(button.press(c, c));
        button.release(c, {200, 200});
        QCOMPARE(clicks, 1);
        button.leave();
        queue.advance(0.15);
        // A comparison with 0.0 has no tolerance in QCOMPARE, so the fade must end exactly at
        // zero.
        QCOMPARE(button.hoverOpacityNow(), 0.0);
    }
};

QTEST_MAIN(ExpandedControlsTest)
#include "ExpandedControlsTest.moc"
