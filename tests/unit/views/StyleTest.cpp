// The shared look: colours, the glow and press feedback, our symbols, glow sprites and text.
#include "views/Style.h"
#include "views/Glow.h"
#include "views/Symbols.h"
#include "views/Text.h"

#include "ManualMainQueue.h"
#include "MemoryStore.h"
#include "ViewProbes.h"
#include "prefs/Prefs.h"

#include <QFontMetricsF>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Every symbol the notch, the player and the settings window name.
const QStringList usedSymbols{
    // notch and player
    "rectangle.inset.filled.on.rectangle", "video.fill", "lock.fill", "lock.open.fill", "sun.min.fill",
    "sun.max.fill", "speaker.slash.fill", "speaker.fill", "speaker.wave.3.fill", "music.note",
    "backward.fill", "forward.fill", "play.fill", "pause.fill",
    // settings window
    "display", "cursorarrow.motionlines", "hand.tap.fill", "paintpalette.fill", "photo.fill", "percent",
    "sparkles", "waveform", "speaker.wave.2.fill", "exclamationmark.triangle.fill", "power"};

// Channels may differ by just under 0.002, about half of one 8-bit step (1/255 is 0.0039), so
// rounding inside QColor passes but a neighbouring 8-bit shade fails. Alpha is not compared, so a
// test that cares about it has to check it separately.
bool sameRgb(QColor a, QColor b) {
    return std::abs(a.redF() - b.redF()) < 0.002 && std::abs(a.greenF() - b.greenF()) < 0.002 &&
           std::abs(a.blueF() - b.blueF()) < 0.002;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for its namesake. The symbol and glow caches outlive a single slot, so tests
// that count entries either clear the cache first or compare with a count taken beforehand.
class StyleTest : public QObject {
    Q_OBJECT
private slots:
    void tints() {
        QVERIFY(sameRgb(cameraTint(), QColor::fromRgbF(0.2f, 0.84f, 0.4f)));
        QVERIFY(sameRgb(screenTint(), QColor::fromRgbF(0.62f, 0.42f, 1.0f)));
        MemoryStore store;
        Prefs prefs(store);
        // With nothing set, the tint is a mid grey that differs from the white accent's own
        // colour. Once teal is chosen, the accent colour comes through unchanged.
        QVERIFY(sameRgb(settingsTint(prefs), QColor::fromRgbF(0.42f, 0.42f, 0.42f)));
        QVERIFY(!sameRgb(settingsTint(prefs), color(AccentChoice::white)));
        prefs.setAccent(AccentChoice::teal);
        QVERIFY(sameRgb(settingsTint(prefs), color(AccentChoice::teal)));
        QCOMPARE(settingsTint(prefs).alphaF(), 1.0f);
    }

    void glowFollowsThePreference() {
        MemoryStore store;
        Prefs prefs(store);
        const GlowModifier glow{Qt::red, 4};
        // The modifier is constant and is handed the preferences on each call, so the same object
        // answers for both states of the switch.
        QCOMPARE(glow.shadow(prefs), (Shadow{Qt::red, 4, 0.85}));
        prefs.setGlow(false);
        QVERIFY(!glow.shadow(prefs).isVisible());
        QImage img = canvas({40, 40});
        {
            // The inner block ends the painter before the pixels are read back.
            QPainter p(&img);
            paintGlow(p, QRectF(16, 16, 8, 8), 4, glow.shadow(prefs));
        }
        QCOMPARE(inkIn(img, img.rect()), 0.0);
        prefs.setGlow(true);
        // Turning the glow off and on again brings back the full radius of 4.
        QCOMPARE(glow.shadow(prefs).radius, 4.0);
    }

    void pressShrinksAndSpringsBack() {
        ManualMainQueue queue;
        PressScaleStyle press;
        QCOMPARE(press.scale(0), 1.0);
        // Time is passed in as seconds, so the whole animation is checked without waiting. The
        // press starts at 0 and the release at 1.0.
        press.setPressed(true, 0);
        QVERIFY(press.scale(0.05) < 1 && press.scale(0.05) > 0.86);
        QVERIFY(press.isAnimating(0.05));
        QVERIFY(std::abs(press.scale(1.0) - 0.86) < 1e-3);
        press.setPressed(false, 1.0);
        // Damping 0.6 overshoots past full size on the way back, then rests at 1.
        double peak = 0;
        // Samples the first half second after the release every 5 ms, close enough together to
        // catch the brief overshoot.
        for (double t = 1.0; t < 1.5; t += 0.005)
            peak = std::max(peak, press.scale(t));
        QVERIFY(peak > 1.005);
        // QCOMPARE allows doubles only a tiny relative error, so two seconds after the release the
        // spring must have landed on 1, not merely be near it.
        QCOMPARE(press.scale(3), 1.0);
        QVERIFY(!press.isAnimating(3));
    }

    void everyUsedSymbolHasADrawing() {
        for (const QString& name : usedSymbols) {
            QVERIFY2(symbols::exists(name), qPrintable(name));
            for (double dpr : {1.0, 2.0}) {
                const QImage& img = symbols::image(name, 13, Qt::white, dpr);
                QVERIFY2(!img.isNull(), qPrintable(name));
                // The image height is checked in device pixels, while the size below is in logical
                // units, hence the division by the pixel ratio.
                QCOMPARE(img.height(), symbols::pixelHeight(13, dpr));
                QCOMPARE(img.devicePixelRatio(), dpr);
                QCOMPARE(QSizeF(img.size()) / dpr, symbols::size(name, 13, dpr));
                // Some ink, in the colour asked for, and not a filled box.
                const double ink = inkIn(img, QRectF(QPointF(0, 0), QSizeF(img.size()) / dpr));
                // The limits are fractions of the device pixel count: a 20 by 20 image needs more
                // than 40 and less than 360 of ink.
                QVERIFY2(ink > 0.1 * img.width() * img.height() && ink < 0.9 * img.width() * img.height(),
                         qPrintable(name));
                dump(img, QString("symbol-%1@%2").arg(name).arg(dpr));
            }
        }
        QVERIFY(!symbols::exists("no.such.symbol"));
        // A name is not treated as a path: "lock.fill" is a symbol, but the same name behind a
        // directory prefix is not.
        QVERIFY(!symbols::exists("../symbols/lock.fill"));
        QVERIFY(symbols::image("no.such.symbol", 13, Qt::white, 1).isNull());
        // QSizeF() is the invalid size, -1 by -1, and not an empty 0 by 0.
        QCOMPARE(symbols::size("no.such.symbol", 13, 1), QSizeF());
    }

    void symbolImagesAreColouredAndCached() {
        const QImage& red = symbols::image("lock.fill", 12, Qt::red, 1);
        // cacheKey identifies the pixel data behind a QImage, so an equal key later means the
        // image was reused and not drawn again.
        const qint64 key = red.cacheKey();
        // Solid body pixels are exactly the colour asked for.
        const QColor body = probe(red, QPointF(red.width() / 2.0, red.height() * 0.75));
        QCOMPARE(body, QColor(Qt::red));
        const int before = symbols::cachedImages();
        QCOMPARE(symbols::image("lock.fill", 12, Qt::red, 1).cacheKey(), key);
        QCOMPARE(symbols::cachedImages(), before);
        QVERIFY(symbols::image("lock.fill", 12, Qt::blue, 1).cacheKey() != key);
        QVERIFY(symbols::image("lock.fill", 12, Qt::red, 2).cacheKey() != key);
        // Colour and pixel ratio each make a separate entry, so blue and the 2x red add two. This
        // needs neither to be cached already, and the test above asks only for white at size 13.
        QCOMPARE(symbols::cachedImages(), before + 2);
    }

    // The views hold a symbol while they look up others: it stays whole when those push it out of the
    // cache, and the cache stays bounded.
    void aHeldSymbolOutlivesItsCacheEntry() {
        const QImage& held = symbols::image("lock.fill", 12, Qt::red, 1);
        // copy() duplicates the pixels, so the comparison at the end is against data the cache
        // cannot touch.
        const QImage drawn = held.copy();
        // Gives 600 distinct colours, from (0, 0, 1) to (87, 2, 1). Blue stays at 1, so none of
        // them is the held pure red and its entry is never asked for again.
        for (int i = 0; i < 600; ++i)
            symbols::image("lock.fill", 12, QColor::fromRgb(i % 256, i / 256, 1), 1);
        QVERIFY(symbols::cachedImages() < 600);
        QCOMPARE(held, drawn);
    }

    // The rows sit on both sides of each third: a level lights its share of three waves, rounded
    // up. 0.34 × 3 is 1.02 and lights two, while exactly 1/3 still lights one. Levels above 1 stop
    // at three, and NaN lights none.
    void speakerWavesLightWithTheLevel_data() {
        QTest::addColumn<double>("level");
        QTest::addColumn<int>("lit");
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("0.001") << 0.001 << 1;
        QTest::newRow("1/3") << 1.0 / 3 << 1;
        QTest::newRow("0.34") << 0.34 << 2;
        QTest::newRow("0.5") << 0.5 << 2;
        QTest::newRow("0.67") << 0.67 << 3;
        QTest::newRow("1") << 1.0 << 3;
        QTest::newRow("above 1") << 1.5 << 3;
        QTest::newRow("NaN") << std::nan("") << 0;
    }
    void speakerWavesLightWithTheLevel() {
        QFETCH(double, level);
        QFETCH(int, lit);
        QCOMPARE(symbols::variableLayers("speaker.wave.3.fill"), 3);
        QCOMPARE(symbols::variableLayers("speaker.fill"), 0);
        QCOMPARE(symbols::litLayers("speaker.wave.3.fill", level), lit);
        // The outer wave is bright only when all three are lit.
        const QImage& img = symbols::image("speaker.wave.3.fill", 26, Qt::white, 1, level);
        dump(img, QString("speaker-%1").arg(level));
        const QSizeF size = symbols::size("speaker.wave.3.fill", 26, 1);
        const QPointF outer(size.width() - 1.2, size.height() / 2);
        // An unlit wave is dimmed, not left out, so its alpha must lie between 30 and 110. The
        // probe sits 1.2 in from the right edge at mid height, where the outer wave is.
        const int alpha = probe(img, outer).alpha();
        if (lit == 3)
            QVERIFY2(alpha > 200, qPrintable(QString::number(alpha)));
        else
            QVERIFY2(alpha < 110 && alpha > 30, qPrintable(QString::number(alpha)));
    }

    void glowSpritesAreBlurredOnceAndKept() {
        GlowCache& cache = GlowCache::shared();
        cache.clear();
        const GlowSprite& first = cache.roundedRect({8, 8}, 4, Qt::green, 5, 2);
        const qint64 key = first.image.cacheKey();
        // This copy shares the sprite's pixels and keeps them alive, whatever the later lookups do
        // to the cache entry.
        const QImage sprite = first.image;
        QCOMPARE(sprite.devicePixelRatio(), 2.0);
        // The halo reaches beyond the shape by about three deviations (1.5 × radius) each side.
        QVERIFY(first.offset.x() <= -7.5 && first.offset.x() > -9);
        QCOMPARE(cache.roundedRect({8, 8}, 4, Qt::green, 5, 2).image.cacheKey(), key);
        QCOMPARE(cache.size(), 1);
        cache.roundedRect({8, 8}, 4, Qt::green, 5, 1);
        cache.roundedRect({8, 8}, 4, Qt::red, 5, 2);
        // One entry from the first call, plus one for the other pixel ratio and one for the other
        // colour.
        QCOMPARE(cache.size(), 3);
        // Brightest in the middle, fading outwards, in the halo's colour.
        const QPoint mid(sprite.width() / 2, sprite.height() / 2);
        const QColor centre = sprite.pixelColor(mid);
        QCOMPARE(centre.hue(), QColor(Qt::green).hue());
        // Offsets here are device pixels at 2x. The shape's edge is 8 from the middle, so 10 is
        // one logical unit outside it and 14 is three.
        QVERIFY(centre.alpha() > sprite.pixelColor(mid + QPoint(10, 0)).alpha());
        QVERIFY(sprite.pixelColor(mid + QPoint(10, 0)).alpha() >
                sprite.pixelColor(mid + QPoint(14, 0)).alpha());
        // The corner must be fully transparent, or the sprite's square outline would show.
        QCOMPARE(sprite.pixelColor(0, 0).alpha(), 0);
    }

    void longBarsShareOneHalo_data() {
        QTest::addColumn<double>("dpr");
        QTest::addColumn<double>("corner");
        QTest::addColumn<double>("radius");
        QTest::newRow("scrubber at 1x") << 1.0 << 2.0 << 4.0;
        QTest::newRow("scrubber at 2x") << 2.0 << 2.0 << 4.0;
        QTest::newRow("level bar, capsule") << 1.0 << 3.0 << 6.0;
    }

    // A bar that grows (the scrubber through a track) keeps one sprite, and looks as a halo made
    // for its own length does.
    void longBarsShareOneHalo() {
        QFETCH(double, dpr);
        QFETCH(double, corner);
        QFETCH(double, radius);
        GlowCache& cache = GlowCache::shared();
        cache.clear();
        const Shadow shadow{QColor(200, 120, 40), radius, 0.85};
        // Draws 541 different lengths, which would leave 541 sprites if each length had its own.
        for (double length = 30; length <= 300; length += 0.5) {
            QImage img = canvas({340, 40}, dpr);
            QPainter p(&img);
            paintGlow(p, QRectF(16, 16, length, 6), corner, shadow);
        }
        QVERIFY2(cache.size() <= 2, qPrintable(QString::number(cache.size())));

        for (double length : {40.0, 137.5, 300.0}) {
            const QRectF bar(16, 16, length, 6);
            QImage drawn = canvas({340, 40}, dpr);
            QImage whole = drawn;
            {
                QPainter p(&drawn);
                paintGlow(p, bar, corner, shadow);
            }
            {
                QPainter p(&whole);
                p.setOpacity(shadow.opacity);
                // The reference is a sprite blurred for the bar's full size and drawn by hand at
                // the shadow's opacity. Its offset is negative, which puts the halo around the
                // bar.
                const GlowSprite& sprite = cache.roundedRect(bar.size(), corner, shadow.color, radius, dpr);
                p.drawImage(bar.topLeft() + sprite.offset, sprite.image);
            }
            int worst = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const QRgb a = drawn.pixel(x, y), b = whole.pixel(x, y);
                    worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                      std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                }
            QVERIFY2(worst <= 2, qPrintable(QString("length %1: %2").arg(length).arg(worst)));
            // Two blank images would also match, so this makes sure something was drawn.
            QVERIFY(inkIn(drawn, QRectF(0, 0, 340, 40)) > 0);
        }
    }

    void blurKeepsTheInk() {
        QImage alpha(41, 41, QImage::Format_Alpha8);
        alpha.fill(0);
        alpha.setPixel(20, 20, 0); // ensure detached
        // Fills a 5 by 5 square, 25 × 255 = 6375 in total. The 18 empty pixels on each side are
        // six deviations of 3, so next to nothing is lost over the edge.
        for (int y = 18; y < 23; ++y)
            for (int x = 18; x < 23; ++x)
                alpha.scanLine(y)[x] = 255;
        GlowCache::blurAlpha(alpha, 3);
        double sum = 0;
        for (int y = 0; y < 41; ++y)
            for (int x = 0; x < 41; ++x)
                sum += alpha.constScanLine(y)[x];
        QVERIFY2(std::abs(sum - 25 * 255) < 25 * 255 * 0.03, qPrintable(QString::number(sum)));
        QVERIFY(alpha.constScanLine(20)[20] < 255 && alpha.constScanLine(20)[20] > 40);
        QVERIFY(alpha.constScanLine(20)[29] > 0); // spread three deviations out
    }

    void longTextIsCutWithoutASpaceBeforeTheEllipsis() {
        const QFontMetricsF metrics(text::systemFont(13));
        const QString artist = "The Artist Of Very Long Names And Even Longer Ones";
        QCOMPARE(text::elideRight(metrics, artist, 1000), artist);
        // Every width, so some cuts fall right after a word.
        int cutAtAWord = 0;
        for (double w = 20; w < metrics.horizontalAdvance(artist); w += 0.5) {
            const QString cut = text::elideRight(metrics, artist, w);
            QVERIFY2(cut.endsWith(QChar(0x2026)), qPrintable(cut));
            // A cut of size 1 is the ellipsis alone. It must be tested first, because back() may
            // not be called on the empty string that chopping leaves.
            QVERIFY2(cut.size() == 1 || !cut.chopped(1).back().isSpace(), qPrintable(cut));
            QVERIFY2(metrics.horizontalAdvance(cut) <= w + 0.01, qPrintable(cut));
            // Counts the widths at which Qt's own eliding leaves a space before the ellipsis, to
            // prove the loop really met the case.
            if (metrics.elidedText(artist, Qt::ElideRight, w).endsWith(QString(" ") + QChar(0x2026)))
                ++cutAtAWord;
        }
        QVERIFY(cutAtAWord > 0);
    }

    void monospacedDigits() {
        const QFont font = text::systemFont(11, QFont::DemiBold);
        QCOMPARE(font.pixelSize(), 11);
        QCOMPARE(font.weight(), QFont::DemiBold);
        const double digit = text::digitAdvance(font);
        QVERIFY(digit >= QFontMetricsF(font).horizontalAdvance('1'));
        QCOMPARE(text::monospacedWidth(font, "111"), text::monospacedWidth(font, "888"));
        QCOMPARE(text::monospacedWidth(font, "100"), 3 * digit);
        // "1" is drawn centred in its cell, so it starts later than in proportional text.
        QImage img = canvas({40, 20});
        {
            QPainter p(&img);
            p.setPen(Qt::white);
            text::drawMonospaced(p, {0, 15}, font, "1");
        }
        // 40 is the image width and means no ink was found, in which case the last check fails.
        double firstInk = 40;
        for (int x = 0; x < 40 && firstInk == 40; ++x)
            if (inkIn(img, QRectF(x, 0, 1, 20)) > 0.2) firstInk = x;
        QVERIFY(firstInk > 0.5);
        QVERIFY(firstInk < digit);
    }
};

// Creates the application object before any test runs, which the fonts need.
QTEST_MAIN(StyleTest)
#include "StyleTest.moc"
