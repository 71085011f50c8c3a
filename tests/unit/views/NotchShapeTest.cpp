// The notch outline: its clamped bottom radius and the exact pixels of its ears and corners.
#include "views/NotchShape.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace velmora;

class NotchShapeTest : public QObject {
    Q_OBJECT

private slots:
    void bottomRadiusIsClamped_data() {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("expected");
        QTest::newRow("idle") << QRectF(0, 0, 199, 32) << 7.0 << 10.0 << 10.0;
        QTest::newRow("expanded") << QRectF(0, 0, 528, 156) << 14.0 << 30.0 << 30.0;
        QTest::newRow("narrow body") << QRectF(0, 0, 20, 32) << 7.0 << 14.0 << 3.0;
        QTest::newRow("low body") << QRectF(0, 0, 199, 12) << 7.0 << 14.0 << 5.0;
        QTest::newRow("narrower than its ears") << QRectF(0, 0, 10, 32) << 7.0 << 14.0 << 0.0;
    }
    void bottomRadiusIsClamped() {
        QFETCH(QRectF, rect);
        QFETCH(double, top);
        QFETCH(double, bottom);
        QFETCH(double, expected);
        QCOMPARE(NotchShape({top, bottom}).effectiveBottomRadius(rect), expected);
    }

    // Filled at 4× so that each probe is well inside or outside the curve.
    void outlineHasEarsAndRoundedCorners() {
        const double scale = 4;
        QImage image(int(199 * scale), int(32 * scale), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(scale, scale);
            p.fillPath(NotchShape{7, 10}.path(QRectF(0, 0, 199, 32)), Qt::black);
        }
        const auto filled = [&](double x, double y) {
            return qAlpha(image.pixel(int(x * scale), int(y * scale))) == 255;
        };
        const auto empty = [&](double x, double y) {
            return qAlpha(image.pixel(int(x * scale), int(y * scale))) == 0;
        };
        // The ears meet the top edge tangentially at the outline's ends and curve in to the body, 7 in.
        QVERIFY(filled(3, 0.1) && filled(196, 0.1) && empty(0.5, 0.5) && empty(198.5, 0.5));
        QVERIFY(filled(6, 1) && empty(2, 3)); // left ear: the curve passes x ≈ 4.3 at y 1, ≈ 6.2 at y 3
        QVERIFY(filled(193, 1) && empty(197, 3));       // right ear, mirrored
        QVERIFY(empty(6.5, 20) && filled(7.5, 20));     // the body's left edge is at 7
        QVERIFY(empty(192.5, 20) && filled(191.5, 20)); // and its right edge at 192
        // Bottom corners rounded by 10: the corner point is empty, a point 10 in is filled.
        QVERIFY(empty(7.6, 31.6) && empty(191.4, 31.6));
        QVERIFY(filled(17.5, 31.5) && filled(181.5, 31.5) && filled(8, 22));
    }

    // A frame that fills a covered area as a plain rectangle must draw what the outline draws
    // there: every pixel of a covered area is fully inside the filled outline.
    void coversOnlyWhatTheOutlineFills_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<bool>("expected");
        QTest::newRow("the middle of the body") << QRect(80, 4, 30, 20) << true;
        QTest::newRow("the body's full height, between the corners") << QRect(20, 0, 150, 32) << true;
        QTest::newRow("just beside the left ear") << QRect(7, 0, 10, 20) << true;
        QTest::newRow("into the left ear") << QRect(6, 0, 10, 20) << false;
        QTest::newRow("into a bottom corner") << QRect(8, 20, 10, 12) << false;
        QTest::newRow("past the bottom edge") << QRect(80, 20, 10, 13) << false;
        QTest::newRow("an empty area") << QRect(80, 4, 0, 0) << false;
    }
    void coversOnlyWhatTheOutlineFills() {
        QFETCH(QRect, area);
        QFETCH(bool, expected);
        const QRectF rect(0, 0, 199, 32);
        const NotchShape shape{7, 10};
        QCOMPARE(shape.covers(rect, QRectF(area)), expected);
        QImage image(199, 33, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(shape.path(rect), Qt::black);
        }
        bool allFilled = !area.isEmpty();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                allFilled = allFilled && qAlpha(image.pixel(x, y)) == 255;
        if (expected) QVERIFY(allFilled);
    }
};

QTEST_GUILESS_MAIN(NotchShapeTest)
#include "NotchShapeTest.moc"
