// The free part of a monitor from what the window manager publishes, with junk values falling
// back to the whole monitor.
#include "platform/WorkArea.h"

#include <QTest>

using namespace velmora;

namespace {

using Rects = std::vector<QRect>;
// Two monitors side by side: left covers x 0 to 1919, right starts at x 1920. Their union is root,
// 1920 + 1280 = 3200 wide and as tall as left, so the 280 rows below right belong to the desktop
// but to neither monitor.
const QRect left(0, 0, 1920, 1080);
const QRect right(1920, 0, 1280, 800);
const QRect root(0, 0, 3200, 1080);

} // namespace

Q_DECLARE_METATYPE(Rects)
Q_DECLARE_METATYPE(std::optional<QRect>)

class WorkAreaTest : public QObject {
    Q_OBJECT
private slots:
    void monitorWorkArea_data() {
        QTest::addColumn<QRect>("monitor");
        QTest::addColumn<Rects>("perMonitor");
        QTest::addColumn<std::optional<QRect>>("desktop");
        QTest::addColumn<QRect>("expected");
        const std::optional<QRect> none;
        QTest::newRow("nothing published") << left << Rects{} << none << left;
        // One area covers the whole desktop, so each monitor gets its intersection with it:
        // clipped to 1920 wide here, with the top 27 rows gone.
        QTest::newRow("desktop work area, left monitor")
            << left << Rects{} << std::optional(QRect(0, 27, 3200, 1053)) << QRect(0, 27, 1920, 1053);
        // Right ends at y 800, before the area does, so its share is 800 - 27 = 773 rows rather
        // than 1053.
        QTest::newRow("desktop work area, right monitor: its share")
            << right << Rects{} << std::optional(QRect(0, 27, 3200, 1053)) << QRect(1920, 27, 1280, 773);
        QTest::newRow("per monitor, in any order")
            << right << Rects{{0, 32, 1920, 1048}, {1920, 0, 1280, 800}} << none << right;
        QTest::newRow("per monitor wins over the desktop's")
            << left << Rects{{1920, 0, 1280, 800}, {0, 32, 1920, 1048}}
            << std::optional(QRect(0, 0, 3200, 1080)) << QRect(0, 32, 1920, 1048);
        // The rectangle spans x 1800 to 2099, across both monitors. Once per-monitor areas are
        // given, the desktop's is not used as a second choice: it would have yielded (0, 27, 1920,
        // 1053), yet the whole monitor is expected.
        QTest::newRow("per monitor: none fits this monitor")
            << left << Rects{{1800, 32, 300, 1048}} << std::optional(QRect(0, 27, 3200, 1053)) << left;
        // Clipping this to the monitor would give a believable area, but a negative origin
        // discards the value as a whole.
        QTest::newRow("negative") << left << Rects{} << std::optional(QRect(-5, 32, 1920, 1048)) << left;
        QTest::newRow("wrapped unsigned") << left << Rects{{0, -1, 1920, 1048}} << none << left;
        QTest::newRow("larger than the desktop")
            << left << Rects{} << std::optional(QRect(0, 32, 4000, 1048)) << left;
        QTest::newRow("empty") << left << Rects{} << std::optional(QRect(0, 32, 0, 0)) << left;
        // Only 180 of 1080 rows, a sixth of the monitor, would stay free, which is treated as
        // junk.
        QTest::newRow("most of the monitor taken")
            << left << Rects{} << std::optional(QRect(0, 900, 1920, 180)) << left;
        // The area stops at x 1919, so it shares nothing with right, and an empty share counts as
        // no information.
        QTest::newRow("desktop work area beside this monitor")
            << right << Rects{} << std::optional(QRect(0, 32, 1920, 1048)) << right;
    }
    void monitorWorkArea() {
        QFETCH(QRect, monitor);
        QFETCH(Rects, perMonitor);
        QFETCH(std::optional<QRect>, desktop);
        QFETCH(QRect, expected);
        // The qualification is needed: inside the class, the slot of the same name hides the free
        // function.
        QCOMPARE(velmora::monitorWorkArea(monitor, perMonitor, desktop, root), expected);
    }
};

QTEST_GUILESS_MAIN(WorkAreaTest)
#include "WorkAreaTest.moc"
