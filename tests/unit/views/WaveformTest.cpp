// The waveform on virtual time: each bar's curve across its start delay and both strokes, no
// restart while playing, an immediate return to rest, colour fades, and what it paints.
#include "views/Waveform.h"

#include "ViewProbes.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

// Checks the waveform by passing every instant in as a number, so no test waits on a clock.
// update() hands over the playing state, colour and glow together with the time of the change;
// barScale(), color(), haloOpacity() and layout() are then asked about chosen instants. The
// painting tests draw into an off-screen image and compare pixels at places taken from layout()
// for the same frame and instant.
class WaveformTest : public QObject {
    Q_OBJECT
private slots:
    void barHeights_data() {
        QTest::addColumn<int>("bar");
        QTest::addColumn<double>("elapsed"); // seconds since playing started
        QTest::addColumn<double>("scale");
        // Only the quarter points use the real easing curve. The half-way rows spell out 0.5, so
        // they also check that the curve is symmetric there.
        const auto ease = [](double u) { return easing::easeInOut.at(u); };
        QTest::newRow("bar 0 at the start: low") << 0 << 0.0 << 0.32;
        QTest::newRow("bar 0 half-way up") << 0 << 0.23 << 0.32 + 0.68 * 0.5;
        QTest::newRow("bar 0 a quarter up (eased)") << 0 << 0.115 << 0.32 + 0.68 * ease(0.25);
        QTest::newRow("bar 0 at the top") << 0 << 0.46 << 1.0;
        QTest::newRow("bar 0 a quarter down") << 0 << 0.46 + 0.115 << 1 - 0.68 * ease(0.25);
        QTest::newRow("bar 0 back at the bottom") << 0 << 0.92 << 0.32;
        QTest::newRow("bar 0, second bounce") << 0 << 0.92 + 0.23 << 0.66;
        QTest::newRow("bar 2 waits 0.16 s at its low") << 2 << 0.15 << 0.26;
        // The delay of 0.16 s comes first, then 0.2 s of a 0.4 s stroke, so the bar has covered
        // half of its range from 0.26 to 1.
        QTest::newRow("bar 2 half-way up") << 2 << 0.16 + 0.2 << 0.26 + 0.74 * 0.5;
        QTest::newRow("bar 3 waits 0.24 s") << 3 << 0.2 << 0.40;
        QTest::newRow("bar 3 top") << 3 << 0.24 + 0.52 << 1.0;
        // 0.39 of the 0.52 s downward stroke is three quarters, taken off the range of 1 - 0.4 =
        // 0.6.
        QTest::newRow("bar 3 three quarters down") << 3 << 0.24 + 0.52 + 0.39 << 1 - 0.6 * ease(0.75);
        // After the 0.08 s delay come ten full periods of 1.16 s, then 0.29 s, which is half of a
        // 0.58 s stroke. The delay must count once, not once per period.
        QTest::newRow("bar 1 tenth period later") << 1 << 0.08 + 1.16 * 10 + 0.29 << 0.45 + 0.55 * 0.5;
    }
    void barHeights() {
        QFETCH(int, bar);
        QFETCH(double, elapsed);
        QFETCH(double, scale);
        Waveform wave;
        // A start away from zero shows that the bars count from the update that began playing, not
        // from time 0.
        const double start = 100;
        wave.update(true, Qt::white, true, start);
        QVERIFY2(std::abs(wave.barScale(bar, start + elapsed) - scale) < 1e-6,
                 qPrintable(QString("%1 vs %2").arg(wave.barScale(bar, start + elapsed)).arg(scale)));
    }

    void playingAgainDoesNotRestartAndStopRestsAtOnce() {
        Waveform wave;
        wave.update(false, Qt::white, false, 0);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(wave.barScale(i, 0.3), Waveform::rest);
        QVERIFY(!wave.isAnimating(0.3));
        wave.update(true, Qt::white, false, 1.0);
        // Taken for 1.5 before the second update, then asked again for the same instant. A restart
        // at 1.3 would put bar 0 at 0.2 s of its rise instead of 0.04 s into its fall.
        const double before = wave.barScale(0, 1.5);
        wave.update(true, Qt::red, false, 1.3); // a re-render with a new colour
        QCOMPARE(wave.barScale(0, 1.5), before);
        QVERIFY(wave.isAnimating(10));
        // The fade to red began at 1.3 and is still running here, so isAnimating() may stay true
        // for a while although the bars already rest.
        wave.update(false, Qt::red, false, 1.37); // mid-stroke
        for (int i = 0; i < 4; ++i)
            QCOMPARE(wave.barScale(i, 1.37), Waveform::rest);
        QVERIFY(!wave.isAnimating(2.0)); // once the colour fade is over
    }

    void coloursAndHaloFade() {
        Waveform wave;
        wave.update(true, QColor(0, 0, 0), false, 0);
        QCOMPARE(wave.color(0), QColor(0, 0, 0)); // the first colour shows at once
        wave.update(true, QColor(200, 100, 0), true, 1.0);
        // The fade takes 0.4 s from 1.0, so 1.2 is its middle: half of 200 and 100, and half of
        // the halo's 0.9.
        const QColor half = wave.color(1.2);
        QCOMPARE(half.red(), 100);
        QCOMPARE(half.green(), 50);
        QVERIFY(std::abs(wave.haloOpacity(1.2) - 0.45) < 1e-9);
        QCOMPARE(wave.color(1.4), QColor(200, 100, 0));
        QCOMPARE(wave.haloOpacity(1.4), 0.9);
        // A new colour mid-fade leaves from the colour on show.
        wave.update(true, QColor(0, 0, 0), true, 1.5);
        // The fade to black from 1.5 is half done at 1.7, so red stands at 100. The new fade has
        // to start there; starting from black or from the old 200 would show as a jump.
        wave.update(true, QColor(0, 0, 200), true, 1.7);
        QCOMPARE(wave.color(1.7).red(), 100);
    }

    void layoutPlacesTheBars() {
        Waveform wave;
        wave.update(false, Qt::white, false, 0);
        // Centres at 1.3, 5.77, 10.23 and 14.7 in a 16 × 12 frame: the outer bars touch both sides.
        const QRectF frame(20, 10, 16, 12);
        // The bars are 2.6 wide, so the first centre is at 1.3 and the others follow in steps of
        // (16 - 2.6) / 3 = 4.466667.
        const double centres[] = {1.3, 5.766667, 10.233333, 14.7};
        const auto bars = wave.layout(frame, 0).bars;
        for (int i = 0; i < 4; ++i) {
            const QRectF& b = bars[size_t(i)];
            QVERIFY(std::abs(b.center().x() - 20 - centres[i]) < 1e-5);
            QCOMPARE(b.width(), 2.6);
            QVERIFY(std::abs(b.height() - 12 * 0.28) < 1e-9);
            QVERIFY(std::abs(b.center().y() - 16) < 1e-9);
        }
        QCOMPARE(bars[0].left(), 20.0);
        QVERIFY(std::abs(bars[3].right() - 36) < 1e-9);
        QVERIFY(std::abs(wave.layout(QRectF(0, 0, 13, 11), 0).bars[3].right() - 13) < 1e-9);
    }

    void restingBarsStayApartAtOnePixelPerPoint() {
        // With glow on, the dark between the bars still reads at 1×; at 3× the full halo shows.
        for (double dpr : {1.0, 3.0}) {
            Waveform wave;
            wave.update(false, QColor(255, 255, 255), true, 0);
            const QRectF frame(4, 4, 16, 12);
            QImage img = canvas({24, 20}, dpr);
            {
                // The painter lives in its own block so that painting has ended before the image
                // is saved and probed.
                QPainter p(&img);
                p.fillRect(QRectF(0, 0, 24, 20), Qt::black);
                wave.paint(p, frame, 0);
            }
            dump(img, QString("waveform-rest@%1").arg(dpr));
            const auto bars = wave.layout(frame, 0).bars;
            const double bar = probe(img, bars[1].center()).red();
            // On black, the red channel reads directly as brightness. The gap is 4.47 - 2.6 = 1.87
            // points wide, so at 1× its middle has less than two pixels to stay dark in.
            const double gap = probe(img, QPointF((bars[0].right() + bars[1].left()) / 2, 10)).red();
            QCOMPARE(bar, 255.0);
            QVERIFY2(dpr == 1 ? gap < 40 : gap > 60, qPrintable(QString("%1 at %2x").arg(gap).arg(dpr)));
        }
    }

    void paintsBarsAndHaloInsideItsDirtyRect() {
        for (bool glow : {false, true}) {
            Waveform wave;
            wave.update(true, QColor(255, 0, 0), glow, 0);
            const QRectF frame(12, 10, 16, 12);
            QImage img = canvas({40, 32}, 2);
            {
                QPainter p(&img);
                wave.paint(p, frame, 0.46); // bar 0 at the top
            }
            dump(img, QString("waveform-glow%1").arg(glow));
            const QRectF bar0 = wave.layout(frame, 0.46).bars[0];
            QCOMPARE(probe(img, bar0.center()), QColor(255, 0, 0));
            QCOMPARE(probe(img, QPointF(bar0.center().x(), frame.top() + 0.3)).red(), 255);
            // Between bars there is only halo, and only with glow on.
            const double gap = inkIn(img, QRectF(bar0.right() + 0.5, 13, 0.8, 6));
            // The strip runs from x 15.1 to 15.9, which is pixels 30 and 31 at 2×. Both bars' soft
            // edges lie outside it, so ink here can only be halo.
            QCOMPARE(gap > 1, glow);
            // Nothing outside the dirty rectangle.
            const QRectF dirty = Waveform::dirtyRect(frame);
            // img.rect() is in pixels but is scaled again by inkIn() and clipped, so it covers the
            // whole image. Pixels outside the dirty rectangle add zero, which makes the difference
            // exactly 0.
            QCOMPARE(inkIn(img, img.rect()) - inkIn(img, dirty), 0.0);
            QVERIFY(inkIn(img, frame.adjusted(-2, -2, 2, 2)) < inkIn(img, dirty) + 1e-9);
        }
    }
};

QTEST_MAIN(WaveformTest)
#include "WaveformTest.moc"
