// The expanded player over a real model and now-playing service on virtual time: what it lays out
// with and without a track, the swipe offset, pausing through the middle button, and a track
// without a duration.
#include "views/ExpandedView.h"

#include "NotchRig.h"
#include "ViewProbes.h"
#include "views/FrameClock.h"
#include "views/NotchView.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Tracks enter as adapter reports, pass through the service and the model, and are checked in
// three ways: by the view's layout, by pixels of a painted image and by the state of its player.
// PlayerRig draws the view alone, at the size the model gives for the expanded presentation. Its
// tests call refresh() after changing the model and before reading the layout. The pause test
// opens a whole NotchView instead, so that its click travels the route from panel coordinates to
// the button.
struct PlayerRig : NotchRig {
    // Built after the base's model and queue, which it is given, and destroyed before them.
    ExpandedView view{model, queue};
    PlayerRig() { view.setShown(true); }
    // Hides NotchRig::play, so that a new track also refreshes the view.
    void play(const Track& t) {
        NotchRig::play(t);
        view.refresh();
    }
    // Asked anew each time because it depends on the track: 360 × 98 without one, 500 × 156 with a
    // timed one.
    QSizeF size() const { return model.sizeFor(Presentation::expanded); }
    QImage paint() {
        QImage img = canvas(size());
        QPainter p(&img);
        view.paint(p, size());
        return img;
    }
};

// A default Track has an invalid colour and sends no artwork. A solid colour lets one probed pixel
// prove where the cover was drawn.
Track withArtwork(QColor c) {
    Track t;
    t.artwork = c;
    return t;
}

} // namespace

class ExpandedViewTest : public QObject {
    Q_OBJECT

private slots:
    void nothingThenTrackThenNothing() {
        PlayerRig rig;
        // Run both before the first track and after the last, so anything the player leaves behind
        // shows up. A failed QCOMPARE returns from the lambda only; the test is marked failed but
        // goes on.
        const auto idle = [&] {
            const ExpandedView::Layout l = rig.view.layout(rig.size());
            QCOMPARE(rig.size(), QSizeF(360, 98));
            QCOMPARE(l.header, QRectF(0, 0, 360, 32)); // an empty row of notch height
            QVERIFY(!l.waveform && !l.appIcon && !l.playerOrigin);
            QCOMPARE(l.idleOrigin, std::optional<QPointF>(QPointF(0, 32)));
            const QImage img = rig.paint();
            QCOMPARE(inkIn(img, l.header), 0.0);
            QVERIFY(inkIn(img, QRectF(22, 38, 26, 26)) > 50); // the note's accent tile
            // Before the first track there may be no player yet, and later one may be kept. Either
            // way its scrubber must not stay shown.
            QVERIFY(!rig.view.player() || !rig.view.player()->scrubber().isShown());
        };
        idle();
        rig.play(withArtwork(Qt::red));
        const ExpandedView::Layout l = rig.view.layout(rig.size());
        QCOMPARE(rig.size(), QSizeF(500, 156));
        QVERIFY(!l.idleOrigin);
        QCOMPARE(l.playerOrigin, std::optional<QPointF>(QPointF(0, 32)));
        // Right-aligned with an inset of 22, so x is 462, and centred in the 32-point header: (32
        // − 12) / 2 = 10.
        QCOMPARE(l.waveform, std::optional<QRectF>(QRectF(500 - 22 - 16, 10, 16, 12)));
        const QImage img = rig.paint();
        dump(img, "player");
        QVERIFY(inkIn(img, *l.waveform) > 10);
        QCOMPARE(probe(img, {22 + 30, 32 + 6 + 30}), QColor(Qt::red)); // the artwork, 60 square
        QVERIFY(rig.view.player()->scrubber().isShown());              // its timeline runs
        rig.noTrack();
        rig.view.refresh();
        idle();
    }

    void swipeMovesThePlayerNotTheHeader() {
        PlayerRig rig;
        rig.play(withArtwork(Qt::red));
        const ExpandedView::Layout before = rig.view.layout(rig.size());
        rig.model.setSwipeOffset(-20);
        rig.view.refresh();
        const ExpandedView::Layout moved = rig.view.layout(rig.size());
        QCOMPARE(moved.playerOrigin->x(), -20.0);
        QCOMPARE(moved.waveform, before.waveform);
        const QImage img = rig.paint();
        // The artwork spans 2…62 instead of 22…82.
        QCOMPARE(probe(img, {10, 68}), QColor(Qt::red));
        // The artwork's right edge has moved from 82 to 62, so x 75 is no longer covered. The
        // limit is 80 and not 0 because the artwork's glow may still tint it.
        QVERIFY(probe(img, {75, 68}).alpha() < 80);
        QVERIFY(inkIn(img, *moved.waveform) > 10);
        // The gesture ends: the offset springs back instead of jumping.
        rig.model.springSwipeOffsetBack();
        rig.view.refresh();
        // Early enough to catch the spring on its way: a jump would already read 0, and an offset
        // that never started would still read −20.
        rig.queue.advance(0.05);
        const double x = rig.view.layout(rig.size()).playerOrigin->x();
        QVERIFY2(x > -20 && x < 0, qPrintable(QString::number(x)));
        rig.queue.advance(1.5);
        QCOMPARE(rig.view.layout(rig.size()).playerOrigin->x(), 0.0);
        QVERIFY(!rig.view.isAnimating());
        // Set to 0 otherwise (the notch opening or closing), it goes there at once.
        rig.model.setSwipeOffset(-20);
        rig.view.refresh();
        rig.model.setSwipeOffset(0);
        rig.view.refresh();
        // The queue has not advanced since the offset was set, so a spring would still be near −20
        // here.
        QCOMPARE(rig.view.layout(rig.size()).playerOrigin->x(), 0.0);
    }

    void pauseButtonSwapsSymbolAndStopsTheLabel() {
        NotchRig rig;
        FrameClock clock(rig.queue);
        NotchView notch(rig.model, clock);
        rig.play({});
        rig.model.setExpanded(true);
        rig.queue.advance(2);
        QImage img = canvas(notch.panelSize());
        {
            QPainter p(&img);
            notch.paint(p);
        }
        Player& player = *notch.expandedView().player();
        QCOMPARE(player.button(1).symbol(), "pause.fill");
        const QPointF content = notch.layout().content.topLeft();
        // The player lays itself out in content coordinates, starting below the 32-point header,
        // while the notch takes pointer positions in panel coordinates. Adding the content's
        // top-left converts one to the other.
        const QPointF centre = player.layout({0, 32}, 500).buttonCenters[1] + content;
        notch.pointerMove(centre);
        notch.pointerPress(centre);
        notch.pointerRelease(centre);
        QCOMPARE(rig.launcher.commands().size(), 1); // the pause command went out
        // Neither time nor a new adapter report has come in since the click, so the symbol must
        // follow the click itself.
        QCOMPARE(player.button(1).symbol(), "play.fill");
        QCOMPARE(player.button(1).previousSymbol(), "pause.fill");
        QVERIFY(player.button(1).replaceProgressNow() < 1); // replaced, not swapped
        const QString label = player.scrubber().layout(QRectF(0, 0, 456, 14)).elapsedText;
        // Spans several half-second ticks, so a timeline still running would have changed the
        // label.
        rig.queue.advance(3);
        QCOMPARE(player.scrubber().layout(QRectF(0, 0, 456, 14)).elapsedText, label);
        QCOMPARE(player.button(1).replaceProgressNow(), 1.0);
    }

    void durationZeroHasNoScrubberRowNorGap() {
        PlayerRig rig;
        rig.play({});
        const Player::Layout timed = rig.view.player()->layout({0, 32}, 500);
        QVERIFY(timed.scrubberRow);
        // The header of 32, a margin of 6, the 60-point artwork and a gap of 12 put the row at y
        // 110.
        QCOMPARE(timed.scrubberRow->top(), 32 + 6 + 60 + 12.0);
        QCOMPARE(timed.bounds.bottom(), timed.scrubberRow->bottom() + 14);
        Track live;
        live.duration = 0;
        rig.play(live);
        const Player::Layout untimed = rig.view.player()->layout({0, 32}, 500);
        QVERIFY(!untimed.scrubberRow);
        QCOMPARE(untimed.bounds.bottom(), 32 + 6 + 60 + 14.0); // no 12-point gap either
        QVERIFY(!rig.view.player()->scrubber().isShown());
        const QImage img = rig.paint();
        // Starts 28 points right of the artwork's edge at 82 and 2 below its bottom at 98, and
        // reaches x 500, the width laid out above. A leftover bar or time label would leave ink
        // here.
        QCOMPARE(inkIn(img, QRectF(110, 32 + 6 + 60 + 2, 390, 40)), 0.0); // right of the artwork's glow
    }
};

QTEST_MAIN(ExpandedViewTest)
#include "ExpandedViewTest.moc"
