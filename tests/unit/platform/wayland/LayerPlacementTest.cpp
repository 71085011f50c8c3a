// Where a notch panel's layer surface stands on its output: below the compositor's own bars, at
// the top edge over a camera housing, or below a desktop panel that is no layer surface.
#include "platform/linux/wayland/WaylandPanelWindow.h"

#include <QTest>

using namespace velmora;

class LayerPlacementTest : public QObject {
    Q_OBJECT
private slots:
    void placement_data() {
        QTest::addColumn<QRect>("panel");
        QTest::addColumn<QRect>("output");
        QTest::addColumn<bool>("housing");
        QTest::addColumn<int>("zone");
        QTest::addColumn<int>("margin");
        const QRect output(0, 0, 1920, 1080);
        const QRect second(1920, 200, 1920, 1080);
        QTest::newRow("nothing known above: the compositor's bars")
            << QRect(620, 0, 680, 250) << output << false << 0 << 0;
        QTest::newRow("a 36 px Plasma panel") << QRect(620, 36, 680, 250) << output << false << -1 << 36;
        QTest::newRow("second output, lower") << QRect(2540, 236, 680, 250) << second << false << -1 << 36;
        QTest::newRow("camera housing: the top edge") << QRect(620, 0, 680, 250) << output << true << -1 << 0;
        QTest::newRow("above the output: the top edge")
            << QRect(620, -20, 680, 250) << output << false << 0 << 0;
    }
    void placement() {
        QFETCH(QRect, panel);
        QFETCH(QRect, output);
        QFETCH(bool, housing);
        QFETCH(int, zone);
        QFETCH(int, margin);
        QCOMPARE(layerPlacement(panel, output, housing), (LayerPlacement{zone, margin}));
    }
};

QTEST_GUILESS_MAIN(LayerPlacementTest)
#include "LayerPlacementTest.moc"
