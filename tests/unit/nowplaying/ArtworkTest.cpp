// Artwork text to thumbnail and tint: the base64 rules, the scaled decode and the tint's weighting.
#include "nowplaying/Artwork.h"
#include "ImageFixtures.h"

#include <QPainter>
#include <QTest>

#include <cstdio>
#include <jpeglib.h>
#include <vector>

using namespace velmora;
using velmora::test::artworkText;
using velmora::test::solidImage;

namespace {

// A tolerance of 1.5 steps of 1/255 lets each channel, alpha included, be off by one 8-bit step
// but not by two, which absorbs rounding in scaling and encoding.
bool closeTo(const QColor& a, const QColor& b) {
    constexpr float tolerance = 1.5f / 255;
    return std::abs(a.redF() - b.redF()) <= tolerance && std::abs(a.greenF() - b.greenF()) <= tolerance &&
           std::abs(a.blueF() - b.blueF()) <= tolerance && std::abs(a.alphaF() - b.alphaF()) <= tolerance;
}

// Two halves of different colours, so that a turn or a mirror shows.
QImage halves(int width, int height, QColor left, QColor right) {
    QImage image = solidImage(width, height, left);
    // The right half takes the spare column of an odd width: 5 splits into 2 and 3. The painter is
    // a temporary, so it has finished with the image before the return.
    QPainter(&image).fillRect(width / 2, 0, width - width / 2, height, right);
    return image;
}

// The patch sits in the top left corner and covers (patch / size)² of the area: 2 of 8 and 20 of
// 80 both give one sixteenth.
QImage patchOnWhite(int size, int patch, QColor color) {
    QImage image = solidImage(size, size, Qt::white);
    QPainter(&image).fillRect(0, 0, patch, patch, color);
    return image;
}

// The tint expected for covers with too little colour to take a hue from.
const QColor kNeutral = QColor::fromRgbF(0.92f, 0.92f, 0.92f);

// Red minus green is 255 − 107 = 148 here, which the last check of coversKeepTheirColours relies
// on to tell pink from a grey.
const QColor kPink(255, 107, 184);
const QColor kTeal(0, 128, 128);

// A JPEG file in CMYK, as print workflows leave covers: Adobe's inverted ink values, which are
// the RGB components with K at full (Qt has no CMYK writer).
QByteArray cmykJpeg(const QImage& image) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler must be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0, libjpeg allocates the memory and enlarges it as needed; the
    // caller has to release it with free.
    jpeg_mem_dest(&info, &memory, &size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // The defaults depend on in_color_space, so that is set first; the quality follows because
    // this call would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(image.width()) * 4);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // In inverted ink values 255 means no ink, so pink is written as 255, 107, 184, 255
            // and a reader that multiplies by K / 255 gets the same RGB back.
            row[size_t(x) * 4 + 0] = JSAMPLE(qRed(p));
            row[size_t(x) * 4 + 1] = JSAMPLE(qGreen(p));
            row[size_t(x) * 4 + 2] = JSAMPLE(qBlue(p));
            row[size_t(x) * 4 + 3] = 255;
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The pointer and the size are final only after jpeg_finish_compress, and the bytes are copied
    // here before the buffer is freed.
    QByteArray out(reinterpret_cast<const char*>(memory), qsizetype(size));
    std::free(memory);
    return out;
}

// Pink and teal halves in the given pixel format (a palette for the indexed ones).
QImage coverIn(QImage::Format format, int side) {
    QImage image = halves(side, side, kPink, kTeal);
    if (format == QImage::Format_ARGB32 || format == QImage::Format_RGBA64) // a see-through half
        QPainter(&image).fillRect(side / 2, 0, side - side / 2, side, QColor(0, 128, 128, 128));
    // Indexed formats get a table of just the two colours, and threshold dithering takes the
    // closest entry, so both halves stay flat instead of turning into a dot pattern.
    if (format == QImage::Format_Mono || format == QImage::Format_Indexed8)
        return image.convertToFormat(format, {kPink.rgb(), kTeal.rgb()}, Qt::ThresholdDither);
    return image.convertToFormat(format);
}

} // namespace

// Test columns keep their values in a QVariant, so these two types must be known to Qt's meta-type
// system.
Q_DECLARE_METATYPE(QImage::Format)

Q_DECLARE_METATYPE(std::optional<QByteArray>)

class ArtworkTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls the slot with the _data suffix first and then runs the slot of the same name
    // once for each row.
    void base64_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QByteArray>>("bytes");
        const auto ok = [](const char* s) { return std::optional(QByteArray(s)); };
        // An optional without a value stands for failure. It differs from the empty byte array
        // that empty text decodes to, and the comparison in base64() keeps the two apart.
        const std::optional<QByteArray> rejected;
        QTest::newRow("empty") << "" << ok("");
        QTest::newRow("whole groups") << "TWFu" << ok("Man");
        QTest::newRow("one pad") << "TWE=" << ok("Ma");
        QTest::newRow("two pads") << "TQ==" << ok("M");
        // Blanks are dropped even between the pads. What remains is TWFu and TQ==, which give
        // "Man" and "M".
        QTest::newRow("line breaks and spaces skipped") << " TW\r\nFu\tTQ =\n= " << ok("ManM");
        // The URL-safe characters - and _ are skipped like any other foreign character and do not
        // count as data.
        QTest::newRow("other characters skipped") << "TW!Fu-_.€" << ok("Man");
        QTest::newRow("unpadded") << "TWE" << rejected;
        QTest::newRow("padding short") << "TQ=" << rejected;
        QTest::newRow("padding long") << "TWE==" << rejected;
        // Eight characters are a multiple of four, so a check of the length alone would let this
        // through; padding may only complete a group that has begun.
        QTest::newRow("padding of a whole group") << "TWFu====" << rejected;
        QTest::newRow("lone character") << "TWFuT" << rejected;
        // The length is right, but one character carries 6 bits, which is less than a byte.
        QTest::newRow("three pads") << "T===" << rejected;
        QTest::newRow("data after padding") << "TQ==TWFu" << rejected;
        QTest::newRow("padding only") << "=" << rejected;
    }
    void base64() {
        QFETCH(QString, text);
        QFETCH(std::optional<QByteArray>, bytes);
        QCOMPARE(decodeBase64(text), bytes);
    }

    // The longer side is limited to 300 and the other follows in proportion: 1000 × 500 is scaled
    // by 0.3 to 300 × 150. For 600 × 301 the height is 150.5, which comes out as 151.
    void thumbnail_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("wide PNG") << QSize(1000, 500) << QByteArray("png") << QSize(300, 150);
        QTest::newRow("tall JPEG") << QSize(200, 1000) << QByteArray("jpeg") << QSize(60, 300);
        QTest::newRow("small is never upscaled") << QSize(100, 50) << QByteArray("png") << QSize(100, 50);
        QTest::newRow("exactly the limit") << QSize(300, 300) << QByteArray("bmp") << QSize(300, 300);
        QTest::newRow("WebP") << QSize(600, 301) << QByteArray("webp") << QSize(300, 151);
    }
    void thumbnail() {
        QFETCH(QSize, size);
        QFETCH(QByteArray, format);
        QFETCH(QSize, expected);
        const auto art =
            decodeArtwork(artworkText(halves(size.width(), size.height(), Qt::red, Qt::blue), format));
        QVERIFY(art);
        QCOMPARE(art->image.size(), expected);
        QCOMPARE(art->image.devicePixelRatio(), 1.0);
        // Samples two pixels in from either edge, at x = 2 and x = 57 for a width of 60, far from
        // the middle where scaling and JPEG blend the halves.
        QVERIFY(closeTo(art->image.pixelColor(2, expected.height() / 2), Qt::red));
        QVERIFY(closeTo(art->image.pixelColor(expected.width() - 3, expected.height() / 2), Qt::blue));
    }

    // Covers of every pixel format and depth come out in their colours at every size: the
    // thumbnail shows what Qt decodes from the whole file.
    void coversKeepTheirColours_data() {
        QTest::addColumn<QImage::Format>("pixels");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("side");
        const std::vector<std::tuple<const char*, QImage::Format, const char*>> kinds{
            {"1-bit palette PNG", QImage::Format_Mono, "png"},
            {"8-bit palette PNG", QImage::Format_Indexed8, "png"},
            {"grey PNG", QImage::Format_Grayscale8, "png"},
            {"16-bit grey PNG", QImage::Format_Grayscale16, "png"},
            {"16-bit PNG", QImage::Format_RGBX64, "png"},
            {"16-bit PNG with alpha", QImage::Format_RGBA64, "png"},
            {"PNG with alpha", QImage::Format_ARGB32, "png"},
            {"PNG", QImage::Format_RGB32, "png"},
            {"1-bit BMP", QImage::Format_Mono, "bmp"},
            {"8-bit palette BMP", QImage::Format_Indexed8, "bmp"},
            {"8-bit palette TIFF", QImage::Format_Indexed8, "tiff"},
            {"16-bit TIFF", QImage::Format_RGBA64, "tiff"},
            {"JPEG", QImage::Format_RGB32, "jpeg"},
            {"grey JPEG", QImage::Format_Grayscale8, "jpeg"},
            {"CMYK JPEG", QImage::Format_RGB32, "cmyk"},
            {"WebP with alpha", QImage::Format_ARGB32, "webp"},
        };
        // The 16 kinds at three sizes make 48 rows; 300 needs no scaling, 600 is halved and 1200
        // is quartered.
        for (const auto& [name, pixels, format] : kinds)
            for (const int side : {300, 600, 1200})
                QTest::addRow("%s %d px", name, side) << pixels << QByteArray(format) << side;
    }
    void coversKeepTheirColours() {
        QFETCH(QImage::Format, pixels);
        QFETCH(QByteArray, format);
        QFETCH(int, side);
        const QImage cover = coverIn(pixels, side);
        // "cmyk" is a marker of this test and not a Qt format name; it selects the libjpeg writer
        // above.
        const QString text = format == "cmyk" ? QString::fromLatin1(cmykJpeg(cover).toBase64())
                                              : artworkText(cover, format.constData());
        QImage whole;
        QVERIFY(whole.loadFromData(*decodeBase64(text)));
        // The reference gets the pixel format that the thumbnail must have, so premultiplying
        // rounds both in the same way.
        whole = whole.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(whole.size(), QSize(side, side));

        const auto art = decodeArtwork(text);
        QVERIFY(art);
        QCOMPARE(art->image.size(), QSize(300, 300));
        QCOMPARE(art->image.format(), QImage::Format_ARGB32_Premultiplied);
        // Well inside each half, where no scaling blends the two.
        for (const double at : {0.2, 0.8}) {
            // Both samples lie at the same relative spot: for side 1200 and 0.2, x is 240 in the
            // whole file and 60 in the thumbnail.
            const QColor expected = whole.pixelColor(int(side * at), side / 2);
            const QColor got = art->image.pixelColor(int(300 * at), 150);
            QVERIFY2(closeTo(got, expected),
                     qPrintable(QStringLiteral("at %1: %2, whole file %3")
                                    .arg(at)
                                    .arg(got.name(QColor::HexArgb), expected.name(QColor::HexArgb))));
        }
        // And the colours are the cover's: no grey stands in for pink.
        const QColor left = art->image.pixelColor(60, 150);
        // The comparison above would also pass if both decodes lost the colour, so this one is
        // against the source colour. Grey covers have equal red and green and are left out.
        if (pixels != QImage::Format_Grayscale8 && pixels != QImage::Format_Grayscale16)
            QVERIFY2(left.red() - left.green() > 100, qPrintable(left.name()));
    }

    // The file's orientation is applied: a 400 × 200 picture stored with a quarter turn comes out
    // 150 × 300, its left half on top. Decoders disagree on whether the scaled size is given before
    // or after the turn; both are covered.
    void orientationApplied_data() {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("JPEG with EXIF orientation") << QByteArray("jpeg");
        QTest::newRow("TIFF with orientation tag") << QByteArray("tiff");
    }
    void orientationApplied() {
        QFETCH(QByteArray, format);
        const auto art = decodeArtwork(artworkText(halves(400, 200, Qt::red, Qt::blue), format,
                                                   QImageIOHandler::TransformationRotate90));
        QVERIFY(art);
        // Turned, the picture is 200 × 400, and the limit of 300 scales it by 0.75 to 150 × 300.
        QCOMPARE(art->image.size(), QSize(150, 300));
        // Red on top and blue below fixes the direction of the turn; a turn the other way would
        // swap them. The two samples at y = 75 show that the upper half is red across its full
        // width.
        QVERIFY(closeTo(art->image.pixelColor(75, 10), Qt::red));
        QVERIFY(closeTo(art->image.pixelColor(75, 290), Qt::blue));
        QVERIFY(closeTo(art->image.pixelColor(10, 75), Qt::red));
        QVERIFY(closeTo(art->image.pixelColor(140, 75), Qt::red));
    }

    void notAnImage_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("text") << QString::fromLatin1(QByteArray("just some words").toBase64());
        // Sixty characters are whole base64 groups and give 45 bytes, so the text itself decodes
        // and the failure has to come from the image decoder.
        QTest::newRow("truncated PNG") << artworkText(solidImage(50, 50, Qt::red)).left(60);
        QTest::newRow("bad base64") << "iVBORw0KGgo";
    }
    void notAnImage() {
        QFETCH(QString, text);
        QVERIFY(!decodeArtwork(text));
    }

    void tint_data() {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("grey cover") << solidImage(64, 64, QColor(128, 128, 128)) << kNeutral;
        QTest::newRow("transparent counts as black") << solidImage(30, 30, Qt::transparent) << kNeutral;
        // The saturation is 10 / 200 = 0.05, which is too low to count as a hue.
        QTest::newRow("nearly grey") << solidImage(8, 8, QColor(200, 190, 190)) << kNeutral;
        // 4 of 64 raster pixels red, 60 white: weights 4 × 1.15 and 60 × 0.15 give the mean
        // (1, 9/13.6, 9/13.6): saturation 0.338, raised by 1.35 to 0.457 at brightness 1.
        const QColor pink = QColor::fromRgbF(1.0f, 1.0f - 0.45662f, 1.0f - 0.45662f);
        QTest::newRow("small patch on white") << patchOnWhite(8, 2, Qt::red) << pink;
        // On a raster of 8 × 8 each cell averages 10 × 10 pixels, so the patch fills exactly 2 × 2
        // cells and the result equals the row before.
        QTest::newRow("small patch, area-averaged") << patchOnWhite(80, 20, Qt::red) << pink;
        // Saturation 0.8 at brightness 0.29: saturation capped at 1, brightness raised to 0.8.
        QTest::newRow("saturated dark mean")
            << solidImage(16, 16, QColor(75, 15, 15)) << QColor::fromRgbF(0.8f, 0, 0);
        // Hue 150° with full saturation; the brightness of 200 / 255 = 0.78 lies just below the
        // floor and is raised to 0.8.
        QTest::newRow("hue kept") << solidImage(8, 8, QColor(0, 200, 100))
                                  << QColor::fromHsvF(150.0f / 360, 1, 0.8f);
    }
    void tint() {
        QFETCH(QImage, image);
        QFETCH(QColor, expected);
        const auto tint = computeTint(image);
        QVERIFY(tint);
        QVERIFY2(closeTo(*tint, expected),
                 qPrintable(tint->name(QColor::HexArgb) + " vs " + expected.name(QColor::HexArgb)));
    }

    // A null image gives no tint at all, unlike a grey cover, which gives the neutral one.
    void noTintWithoutImage() { QVERIFY(!computeTint(QImage())); }
};

QTEST_MAIN(ArtworkTest)
#include "ArtworkTest.moc"
