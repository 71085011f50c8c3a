// The closed notch's wings and their indicators over a real model, now-playing service and
// preferences with fake platform seams: what each lays out, and what it paints at fixed instants.
#include "views/Wings.h"

#include "../nowplaying/ImageFixtures.h"
#include "ServicesRig.h"
#include "ViewProbes.h"
#include "notch/NotchModel.h"
#include "views/Symbols.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Drives the wing views from the same model and services they are built over, then checks both
// geometry and pixels. A test sets the state through the rig, reads layout() for where things
// should lie, and paints into an off-screen image to probe those places. Time is passed to each
// paint, so painting one view again with a later instant steps through its transitions. State
// therefore carries over between paints of a view, and the order of those calls matters in the
// animation tests.
struct Rig : ServicesRig {
    // Built after the base class members it is given and destroyed before them, so the services
    // must stay in the base.
    NotchModel model{media, status, prefs, queue};
};

// Paints one frame of the view as it stands at `now`. Animation tests call it once for the
// starting state and again at later instants; skipping the first call would leave nothing to move
// away from.
template <typename View> QImage paintAt(View& view, QSizeF size, double now, double dpr = 1) {
    QImage img = canvas(size, dpr);
    QPainter p(&img);
    view.paint(p, now);
    return img;
}

// Compares each channel on its own, alpha included, with the tolerance itself still accepted.
// Blending and premultiplied storage round the values, so exact equality would be too strict.
bool near(QColor a, QColor b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace

class WingsTest : public QObject {
    Q_OBJECT
private slots:
    void activityWithoutActivitiesShowsMusicPlaceholder() {
        Rig rig;
        ActivityWings wings(rig.model, rig.media, rig.prefs);
        const auto l = wings.layout();
        QCOMPARE(l.kind, ActivityKind::music);
        QVERIFY(!l.hasArtwork);
        QCOMPARE(l.row.size(), rig.model.sizeFor(Presentation::activity));
        // The 20-point square sits 12 in from the left and 6 from the top, so its middle is at 16,
        // the same height as the waveform's middle at 10 + 12 / 2.
        QCOMPARE(l.artworkRect, QRectF(12, 6, 20, 20));
        QCOMPARE(l.waveformFrame, QRectF(l.row.size().width() - 12 - 16, 10, 16, 12));
        QVERIFY(!l.playing);
        for (double dpr : {1.0, 2.0}) {
            const QImage img = paintAt(wings, l.row.size(), rig.now(), dpr);
            dump(img, QString("activity-placeholder@%1").arg(dpr));
            // The placeholder square is a faint white, with the note drawn brighter in its middle.
            const QColor corner = probe(img, {13.5, 12});
            QVERIFY2(corner.alpha() > 15 && corner.alpha() < 30, qPrintable(QString::number(corner.alpha())));
            QVERIFY(inkIn(img, QRectF(18, 12, 8, 8)) > inkIn(img, QRectF(13, 7, 4, 4)) * 3);
            // Bars at rest: 28 % of 12 high around the middle, nothing above.
            const QRectF bar0 = wings.waveform().layout(l.waveformFrame, rig.now()).bars[0];
            QVERIFY(std::abs(bar0.height() - 3.36) < 1e-9);
            QVERIFY(probe(img, bar0.center()).alpha() == 255);
            // A resting bar 3.36 high around 16 spans 14.32 to 17.68. This point at y = 11 would
            // only be covered by a bar that had risen.
            QCOMPARE(probe(img, QPointF(bar0.center().x(), l.waveformFrame.top() + 1)).alpha() > 200, false);
            // Nothing over the hardware notch.
            QCOMPARE(inkIn(img, l.row.notch.adjusted(4, 0, -4, 0)), 0.0);
        }
    }

    void activityKinds_data() {
        QTest::addColumn<bool>("camera");
        QTest::addColumn<bool>("screen");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QColor>("dot");
        QTest::newRow("camera") << true << false << "video.fill" << cameraTint();
        QTest::newRow("screen") << false << true << "rectangle.inset.filled.on.rectangle" << screenTint();
        // Both are active at once here, so this row fixes the precedence; the single rows would
        // pass with either order.
        QTest::newRow("screen and camera: screen first")
            << true << true << "rectangle.inset.filled.on.rectangle" << screenTint();
    }
    void activityKinds() {
        QFETCH(bool, camera);
        QFETCH(bool, screen);
        QFETCH(QString, symbol);
        QFETCH(QColor, dot);
        Rig rig;
        // Music is playing in every row, so camera and screen sharing each have to win over it,
        // not merely over an idle state.
        rig.track(true);
        if (camera) rig.camera();
        if (screen) rig.screenShared();
        ActivityWings wings(rig.model, rig.media, rig.prefs);
        const auto l = wings.layout(2);
        QCOMPARE(l.symbol, symbol);
        QCOMPARE(l.dotColor, dot);
        QCOMPARE(l.symbolRect.left(), 12.0);
        // At a scale of 2 the top must fall on a whole pixel: 10.5 doubles to 21 and passes, while
        // 10.25 doubles to 20.5 and would blur the symbol's edge.
        QCOMPARE(l.symbolRect.top() * 2, std::round(l.symbolRect.top() * 2));
        // The dot's centre is 4 points inside the 12-point trailing padding, on the line at 16
        // shared with the other indicators.
        QCOMPARE(l.dotRect.center(), QPointF(l.row.size().width() - 12 - 4, 16));
        const QImage img = paintAt(wings, l.row.size(), rig.now(), 2);
        // The row's tag becomes part of a file name, so blanks and colons are taken out.
        dump(img, QString("activity-%1").arg(QTest::currentDataTag()).replace(' ', '-').replace(':', ""));
        QVERIFY(near(probe(img, l.dotRect.center()), dot));
        QVERIFY(inkIn(img, l.symbolRect) > 10);
        // The dot glows in its colour around it.
        const QColor halo = probe(img, l.dotRect.center() + QPointF(5.5, 0));
        QVERIFY(halo.alpha() > 10 && halo.alpha() < 200);
        rig.prefs.setGlow(false);
        const QImage plain = paintAt(wings, l.row.size(), rig.now() + 1, 2);
        // The same point 5.5 from the centre is now fully clear, so what showed there before was
        // halo and not the dot itself. The view is reused, so it has to follow the preference
        // without being rebuilt.
        QCOMPARE(probe(plain, l.dotRect.center() + QPointF(5.5, 0)).alpha(), 0);
    }

    void activityChangeBlursTheOldRowAway() {
        Rig rig;
        rig.track(true);
        ActivityWings wings(rig.model, rig.media, rig.prefs);
        const QSizeF size = wings.layout().row.size();
        // Gives the view its starting row. The change to the camera further down needs this
        // earlier paint to have something to blur away.
        paintAt(wings, size, rig.now());
        QVERIFY(wings.isAnimating(rig.now())); // the waveform bounces
        // While this holds, nothing but the bars changes from frame to frame, and
        // waveformDirtyRect() has to name an area to repaint. During a row change it must turn
        // false, as the whole row then moves.
        QVERIFY(wings.onlyWaveformMoves(rig.now()));
        QVERIFY(!wings.waveformDirtyRect().isEmpty());
        rig.camera();
        const double t0 = rig.now();
        // First paint after the change, made at t0 so that the instants below count from the start
        // of the transition.
        paintAt(wings, size, t0);
        QVERIFY(!wings.onlyWaveformMoves(t0 + 0.05));
        const QImage mid = paintAt(wings, size, t0 + 0.08);
        dump(mid, "activity-change-mid");
        const QImage end = paintAt(wings, size, t0 + 2);
        // Mid-way the camera's wings are fading in over the blurred music wings, all inside the wings.
        const auto l = wings.layout();
        const double inkMid = inkIn(mid, l.row.left), inkEnd = inkIn(end, l.row.left);
        // With 100 units of ink at the end, the middle frame must hold more than 20 and stay
        // outside 95 to 105. That rules out both an empty wing and a change that finished at once.
        QVERIFY2(inkMid > 0.2 * inkEnd && std::abs(inkMid - inkEnd) > 0.05 * inkEnd,
                 qPrintable(QString("%1 %2").arg(inkMid).arg(inkEnd)));
        // Blurring spreads ink sideways, so this makes sure that none of it runs into the notch
        // from the wings.
        QCOMPARE(inkIn(mid, l.row.notch.adjusted(2, 0, -2, 0)), 0.0);
        QVERIFY(near(probe(end, l.dotRect.center()), cameraTint()));
        QVERIFY(!wings.isAnimating(t0 + 2));
        // The camera row has no waveform, so there is no partial area left to repaint.
        QVERIFY(wings.waveformDirtyRect().isEmpty());
    }

    void hudTable_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("level");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("percentage");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<double>("fill"); // fill width
        QTest::addColumn<QString>("text");
        // The kind travels through the table as an int and is cast back to HUDKind in the test.
        const int volume = int(HUDKind::volume), brightness = int(HUDKind::brightness);
        // Mute overrides the level: symbol, fill and number all behave as zero although 0.6 was
        // passed in.
        QTest::newRow("muted at 0.6") << volume << 0.6 << true << true << "speaker.slash.fill" << 0.0 << "0";
        QTest::newRow("level 0") << volume << 0.0 << false << true << "speaker.fill" << 0.0 << "0";
        // Any level above zero already gets the waves, even when the fill is just 0.001 × 42 =
        // 0.042 points wide. With the percentage off the text stays empty.
        QTest::newRow("level 0.001") << volume << 0.001 << false << false << "speaker.wave.3.fill" << 0.042
                                     << "";
        QTest::newRow("brightness 0.5")
            << brightness << 0.5 << false << false << "sun.max.fill" << 21.0 << "";
        // Together with the row above this pins the switch between the two suns: 0.5 already
        // counts as bright, 0.49 does not.
        QTest::newRow("brightness 0.49")
            << brightness << 0.49 << false << true << "sun.min.fill" << 0.49 * 35 << "49";
        // 0.125 gives exactly 12.5 percent; rounding halves to even would show 12.
        QTest::newRow("0.125 rounds half away from zero")
            << volume << 0.125 << false << true << "speaker.wave.3.fill" << 0.125 * 35 << "13";
        QTest::newRow("full") << volume << 1.0 << false << true << "speaker.wave.3.fill" << 35.0 << "100";
    }
    void hudTable() {
        QFETCH(int, kind);
        QFETCH(double, level);
        QFETCH(bool, muted);
        QFETCH(bool, percentage);
        QFETCH(QString, symbol);
        QFETCH(double, fill);
        QFETCH(QString, text);
        Rig rig;
        rig.prefs.setHudPercentage(percentage);
        rig.model.showHUD(HUDKind(kind), level, muted);
        HUDWings wings(rig.model, rig.prefs);
        const auto l = wings.layout();
        QCOMPARE(l.row.size(), rig.model.sizeFor(Presentation::hud));
        QCOMPARE(l.symbol, symbol);
        QCOMPARE(l.text, text);
        // The number takes its room from the bar, which shrinks from 42 to 35 points. The expected
        // fills in the table are fractions of whichever width applies.
        QCOMPARE(l.bar.width(), percentage ? 35.0 : 42.0);
        QCOMPARE(l.bar.height(), 5.0);
        // Uses the displayed level rather than the one passed in, which is how the muted row
        // reaches a fill of 0.
        QVERIFY(std::abs(LevelBar::layout(l.bar, l.displayed).fill.width() - fill) < 1e-9);
        // The bar ends at the trailing padding, or 7 + 22 before it with the number.
        QCOMPARE(l.bar.right(), l.row.size().width() - 12 - (percentage ? 29 : 0));
        const QImage img = paintAt(wings, l.row.size(), rig.now(), 2);
        dump(img, QString("hud-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(inkIn(img, l.symbolRect) > 5);
        if (percentage) QVERIFY(inkIn(img, l.textRect) > 5);
        // Past the fill only the faint track shows.
        if (fill < 30) {
            // Probes 2.5 points past the fill, but never nearer than 5.1 to the bar's left end,
            // which keeps tiny fills clear of the rounded cap. A fill of 21 is probed at 23.5. The
            // full bar is left out because it has no bare track.
            const QColor track =
                probe(img, QPointF(l.bar.left() + std::max(fill, 2.6) + 2.5, l.bar.center().y()));
            QVERIFY2(track.alpha() > 30 && track.alpha() < 60, qPrintable(QString::number(track.alpha())));
        }
    }

    void percentText_data() {
        QTest::addColumn<double>("level");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.125") << 0.125 << "13";
        QTest::newRow("0.005") << 0.005 << "1";
        QTest::newRow("0.994") << 0.994 << "99";
        // NaN and infinity have no integer value, and converting them to one is undefined in C++,
        // so they must be caught before the conversion and shown as 0.
        QTest::newRow("NaN") << std::nan("") << "0";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "0";
    }
    void percentText() {
        QFETCH(double, level);
        QFETCH(QString, text);
        QCOMPARE(HUDWings::percentText(level), text);
    }

    void hudKeepsLastLevelWhileLeaving() {
        Rig rig;
        rig.prefs.setHudPercentage(true);
        rig.model.showHUD(HUDKind::brightness, 0.3, false);
        HUDWings wings(rig.model, rig.prefs);
        // The view paints while the HUD is up, so it has a level to hold on to once the model
        // drops it.
        paintAt(wings, wings.layout().row.size(), rig.now());
        // Just past the hide delay the model has no HUD any more, yet the wings still need symbol,
        // bar and number for as long as they are leaving.
        rig.queue.advance(NotchModel::hudHideDelay + 0.01);
        QVERIFY(!rig.model.hud());
        const auto l = wings.layout();
        QCOMPARE(l.shown, (HUDState{HUDKind::brightness, 0.3, false}));
        QCOMPARE(l.symbol, QString("sun.min.fill"));
        QCOMPARE(l.text, QString("30"));
    }

    void levelAndDigitsAnimate() {
        Rig rig;
        rig.prefs.setHudPercentage(true);
        rig.model.showHUD(HUDKind::volume, 0.25, false);
        HUDWings wings(rig.model, rig.prefs);
        const QSizeF size = wings.layout().row.size();
        paintAt(wings, size, rig.now());
        // The first level appears without a transition; only a change from a level already painted
        // is animated.
        QVERIFY(!wings.isAnimating(rig.now()));
        rig.model.showHUD(HUDKind::volume, 0.75, false);
        const double t0 = rig.now();
        // Paints the new level at t0, which sets the start for both the fill and the rolling
        // digits.
        paintAt(wings, size, t0);
        QVERIFY(wings.isAnimating(t0 + 0.05));
        const QImage mid = paintAt(wings, size, t0 + 0.06);
        dump(mid, "hud-rolling-mid");
        const QImage end = paintAt(wings, size, t0 + 3);
        dump(end, "hud-rolling-end");
        QVERIFY(!wings.isAnimating(t0 + 3));
        const auto l = wings.layout();
        // Mid-roll the digits are partly moved; at the end they sit where a fresh view draws them.
        HUDWings fresh(rig.model, rig.prefs);
        const QImage still = paintAt(fresh, size, t0 + 3);
        // The fresh view has no earlier level to roll from, so it draws the final digits directly.
        // The canvas is at 1×, so the text rectangle in points can be used as pixels for the copy.
        QCOMPARE(end.copy(QRectF(l.textRect).toAlignedRect()),
                 still.copy(QRectF(l.textRect).toAlignedRect()));
        QVERIFY(mid.copy(QRectF(l.textRect).toAlignedRect()) !=
                still.copy(QRectF(l.textRect).toAlignedRect()));
        // The fill is on its way from a quarter to three quarters.
        const double x = l.bar.left() + 0.6 * l.bar.width();
        // The point at 0.6 of the bar lies between the old end at 0.25 and the new one at 0.75. It
        // is still track in the middle frame and covered by the fill at the end.
        QVERIFY(probe(mid, {x, l.bar.center().y()}).alpha() < 100);
        QVERIFY(probe(end, {x, l.bar.center().y()}).alpha() > 200);
    }

    void lockWings_data() {
        QTest::addColumn<bool>("unlocking");
        QTest::addColumn<bool>("music");
        QTest::newRow("locked, music playing") << false << true;
        QTest::newRow("locked, nothing playing") << false << false;
        QTest::newRow("unlocking, music playing") << true << true;
    }
    void lockWings() {
        QFETCH(bool, unlocking);
        QFETCH(bool, music);
        Rig rig;
        // An accent clearly different from white, so that the locked and unlocking symbol colours
        // cannot be confused.
        rig.prefs.setAccent(AccentChoice::orange);
        rig.track(music);
        rig.model.setLocked(true);
        // Unlocking is reached by locking first and then releasing, with no time passing in
        // between, so the lock wings still have their open state to show.
        if (unlocking) rig.model.setLocked(false);
        LockWings wings(rig.model, rig.media, rig.prefs);
        const auto l = wings.layout();
        QCOMPARE(l.row.size(), rig.model.sizeFor(Presentation::lock));
        QCOMPARE(l.row.left.width(), 32.0 + 20);
        QCOMPARE(l.symbol, unlocking ? QString("lock.open.fill") : QString("lock.fill"));
        QCOMPARE(l.symbolColor, unlocking ? color(AccentChoice::orange) : QColor(Qt::white));
        QCOMPARE(l.waveform, music);
        const QImage img = paintAt(wings, l.row.size(), rig.now(), 2);
        dump(img, QString("lock-%1").arg(QTest::currentDataTag()).replace(' ', '-').replace(',', ""));
        // The waveform is the only thing the right wing may draw, so without music it has to stay
        // practically empty.
        QCOMPARE(inkIn(img, l.row.right) > 10, music);
        QCOMPARE(wings.waveformDirtyRect().isEmpty(), !music);
        // The lock's body is solid in its colour.
        const QPointF body(l.symbolRect.center().x(), l.symbolRect.top() + l.symbolRect.height() * 0.7);
        QVERIFY(near(probe(img, body), l.symbolColor));
    }

    void levelBarNeverNegative() {
        const QRectF rect(10, 10, 40, 5);
        QCOMPARE(LevelBar::layout(rect, 0).fill.width(), 0.0);
        // A level below zero is clamped; a negative width would give a rectangle that extends to
        // the left of the bar.
        QCOMPARE(LevelBar::layout(rect, -0.2).fill.width(), 0.0);
        QCOMPARE(LevelBar::layout(rect, 0.5).fill, QRectF(10, 10, 20, 5));
        QCOMPARE(LevelBar::layout(rect, std::nan("")).fill.width(), 0.0);
        // Declared before the preferences built on it, so that it is destroyed after them.
        MemoryStore store;
        Prefs prefs(store);
        // With a red accent any leftover fill or halo would tint the pixels, which the comparison
        // of red with green below then catches.
        prefs.setAccent(AccentChoice::red);
        for (double level : {0.0, -0.5}) {
            LevelBar bar;
            bar.setLevel(level, 0);
            QImage img = canvas({60, 25});
            {
                QPainter p(&img);
                bar.paint(p, rect, prefs, 0);
            }
            // Only the faint white track: no red anywhere, no halo outside.
            const QColor mid = probe(img, {12, 12.5});
            QVERIFY(mid.alpha() < 60 && mid.red() == mid.green());
            // The bar starts at y = 10, so the strip above 9 would show a halo but none of the
            // bar's own soft edge.
            QCOMPARE(inkIn(img, QRectF(0, 0, 60, 9)), 0.0);
        }
    }

    void artworkFillsCropsAndGlows() {
        // Red | green | blue thirds: the square crop keeps only the green middle.
        QImage art(60, 20, QImage::Format_ARGB32);
        art.fill(Qt::red);
        for (int y = 0; y < 20; ++y)
            for (int x = 20; x < 60; ++x)
                art.setPixelColor(x, y, x < 40 ? Qt::green : Qt::blue);
        // The crop takes the full height of 20 and centres it in the width: (60 - 20) / 2 = 20.
        QCOMPARE(ArtworkView::cropFor(art.size()), QRect(20, 0, 20, 20));
        const QRectF tile(20, 20, 40, 40);
        for (const std::optional<QColor>& glow :
             {std::optional<QColor>(), std::optional<QColor>(Qt::magenta)}) {
            ArtworkView view;
            view.setImage(art, 0);
            QImage img = canvas({80, 80}, 2);
            {
                QPainter p(&img);
                view.paint(p, tile, 8, glow, 0);
            }
            dump(img, QString("artwork-glow%1").arg(glow.has_value()));
            // Two points inside the left edge. Squeezing the whole picture into the tile would put
            // source column 3 here, which is red, and a blue one at the opposite probe. The wide
            // tolerance allows for smoothing when the crop is enlarged.
            QVERIFY(near(probe(img, {22, 40}), Qt::green, 25));
            QVERIFY(near(probe(img, {58, 40}), Qt::green, 25));
            // The rounded corner is cut; behind it only the glow, if any.
            QCOMPARE(probe(img, {20.5, 20.5}).green() > 200, false);
            // Three points below the tile, which ends at y = 60. The glow is magenta while the
            // artwork is green, so more red than green means that the given colour is used, not
            // the picture's.
            const QColor outside = probe(img, {40, 63});
            if (glow)
                QVERIFY(outside.alpha() > 20 && outside.red() > outside.green());
            else
                QCOMPARE(outside.alpha(), 0);
        }
    }

    void placeholderHasNoGlowAndTheArtworksGlowFadesIn() {
        // The glow is the artwork's: none behind the placeholder, fading in with a real image.
        ArtworkView view;
        view.setImage(QImage(), 0);
        const QRectF tile(20, 20, 40, 40);
        // Ink on the whole canvas minus ink inside the tile leaves what lies around it, which is
        // the glow alone.
        const auto glowAt = [&](double t) {
            QImage img = canvas({80, 80}, 1);
            QPainter p(&img);
            view.paint(p, tile, 8, QColor(Qt::white), t);
            // Painting has to end before the image is saved, measured or returned.
            p.end();
            dump(img, QString("artwork-placeholder-%1").arg(t));
            return inkIn(img, QRectF(0, 0, 80, 80)) - inkIn(img, tile);
        };
        // A glow colour is passed in even here, so it is the missing artwork that must hold the
        // glow back.
        QCOMPARE(glowAt(0), 0.0);
        view.setImage(solidImage(30, 30, Qt::red), 1.0);
        // The fade lasts 0.3 s from 1.0, so these are its middle and its end. The frames are
        // painted in this order, earlier instant first.
        const double half = glowAt(1.15), full = glowAt(1.3);
        QVERIFY(half > 0);
        QVERIFY(full > half * 1.5);
    }

    void artworkFadesBetweenImages() {
        const QImage red = solidImage(30, 30, Qt::red), blue = solidImage(30, 30, Qt::blue);
        ArtworkView view;
        view.setImage(red, 0);
        view.setImage(blue, 1.0);
        const QRectF tile(0, 0, 20, 20);
        const auto colourAt = [&](double t) {
            QImage img = canvas({20, 20});
            QPainter p(&img);
            view.paint(p, tile, 6, std::nullopt, t);
            p.end();
            return probe(img, {10, 10});
        };
        // At the instant of the change the old image still shows in full; the new one starts from
        // nothing.
        QVERIFY(near(colourAt(1.0), Qt::red));
        const QColor half = colourAt(1.15);
        // Both colours have to be present in the middle, which a hard switch at any moment would
        // not give.
        QVERIFY(half.red() > 60 && half.blue() > 60);
        QVERIFY(view.isAnimating(1.2));
        QVERIFY(near(colourAt(1.3), Qt::blue));
        // The end of the fade no longer counts as animating, so repainting can stop with the frame
        // that shows the new image in full.
        QVERIFY(!view.isAnimating(1.3));
        // No image: the placeholder, no artwork colour left.
        view.setImage(QImage(), 2);
        // Painted a full second after the image was removed, when the 0.3 s fade is over. The
        // probe sits near the left edge, away from the note in the middle, and equal red and blue
        // mean that neither picture has left a tint.
        const QColor placeholder = [&] {
            QImage img = canvas({20, 20});
            QPainter p(&img);
            view.paint(p, tile, 6, std::nullopt, 3);
            p.end();
            return probe(img, {2.5, 10});
        }();
        QVERIFY2(placeholder.alpha() > 10 && placeholder.alpha() < 40 &&
                     placeholder.red() == placeholder.blue(),
                 qPrintable(placeholder.name(QColor::HexArgb)));
    }
};

QTEST_MAIN(WingsTest)
#include "WingsTest.moc"
