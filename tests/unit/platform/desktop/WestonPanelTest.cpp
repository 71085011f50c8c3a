// How far weston's shell panel reaches down from the top, read from its weston.ini.
#include "platform/linux/desktop/WestonPanel.h"

#include <QTest>

using namespace velmora;

class WestonPanelTest : public QObject {
    Q_OBJECT
private slots:
    // The outcome is 32 for a panel at the top and 0 for one elsewhere or absent. Top is also the
    // default when the file says nothing.
    void topPanelHeight_data() {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<int>("height");
        QTest::newRow("no file: at the top") << QString() << 32;
        QTest::newRow("no shell section") << "[core]\nxwayland=true\n" << 32;
        QTest::newRow("top") << "[shell]\npanel-position=top\n" << 32;
        // Spaces around the key and the value must be trimmed, or this would fall back to the
        // default 32.
        QTest::newRow("bottom, spaced") << "[shell]\n  panel-position = bottom  \n" << 0;
        QTest::newRow("none") << "[shell]\nbackground-color=0xff002244\npanel-position=none\n" << 0;
        // The key counts only under [shell]. Taking it from [output] would give 0.
        QTest::newRow("another section's key") << "[output]\npanel-position=bottom\n[shell]\n" << 32;
        QTest::newRow("commented out") << "[shell]\n#panel-position=bottom\n" << 32;
        // A panel at the side takes no rows from the top edge, so it counts like none.
        QTest::newRow("left") << "[shell]\npanel-position=left\n" << 0;
    }
    void topPanelHeight() {
        QFETCH(QString, ini);
        QFETCH(int, height);
        QCOMPARE(westonTopPanelHeight(ini), height);
    }
};

QTEST_GUILESS_MAIN(WestonPanelTest)
#include "WestonPanelTest.moc"
