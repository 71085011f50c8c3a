// The camera housing of Apple-silicon MacBooks under Linux: the device tree read from a fake
// folder, and the housing shown or not by fake output modes.
#include "platform/NotchHardware.h"
#include "platform/linux/kernel/DeviceTreeNotch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace velmora;

namespace {

QByteArray bigEndian(quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (24 - 8 * i));
    return b;
}

// A device-tree folder: `compatible`, the "dcp" alias and the display controller's node.
struct FakeDeviceTree {
    QTemporaryDir dir;

    void write(const QString& path, const QByteArray& bytes) {
        const QString full = dir.filePath(path);
        QDir().mkpath(QFileInfo(full).path());
        QFile f(full);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(full));
    }
    // A MacBook as its boot loader describes it, the housing `rows` tall.
    void macBook(const QByteArray& model, const QByteArray& rows) {
        write("compatible", model + QByteArray("\0apple,t6000\0apple,arm-platform\0", 32));
        write("aliases/dcp", QByteArray("/soc/dcp@231c00000\0", 19));
        write("soc/dcp@231c00000/apple,notch-height", rows);
        write("soc/dcpext@315c00000/compatible", "apple,dcpext");
    }
    std::optional<PanelHousing> housing() const { return DeviceTreeNotch(dir.path()).housing(); }
};

} // namespace

class NotchHardwareTest : public QObject {
    Q_OBJECT
private slots:
    // Every notched model, its panel's native mode with the notch shown, and the 16:10 mode the
    // boot loader leaves without it. Sizes in points at a 2x desktop scale.
    void everyModel_data() {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QSize>("fullMode");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QSizeF>("housing");
        const QSize pro14(3024, 1964), pro16(3456, 2234);
        const QSizeF pro(184, 37);
        for (const char* m :
             {"j314s", "j314c", "j414s", "j414c", "j514s", "j514c", "j514m", "j614s", "j614c"})
            QTest::newRow(m) << QByteArray("apple,") + m << pro14 << 74 << pro;
        for (const char* m :
             {"j316s", "j316c", "j416s", "j416c", "j516s", "j516c", "j516m", "j616s", "j616c"})
            QTest::newRow(m) << QByteArray("apple,") + m << pro16 << 74 << pro;
        // No width figure for the Airs: the fallback width.
        QTest::newRow("j413") << QByteArray("apple,j413") << QSize(2560, 1664) << 64 << QSizeF(200, 32);
        QTest::newRow("j415") << QByteArray("apple,j415") << QSize(2880, 1864) << 64 << QSizeF(200, 32);
    }
    void everyModel() {
        QFETCH(QByteArray, model);
        QFETCH(QSize, fullMode);
        QFETCH(int, rows);
        QFETCH(QSizeF, housing);
        FakeDeviceTree tree;
        tree.macBook(model, bigEndian(quint32(rows)));
        const std::optional<PanelHousing> h = tree.housing();
        QVERIFY(h);
        QCOMPARE(h->model, QString::fromLatin1(model));
        QCOMPARE(h->rows, rows);

        // show_notch on: the full panel; the built-in screen reports the housing at its top centre.
        const auto shown = visibleHousing(*h, fullMode, 2);
        QCOMPARE(shown, std::optional<QSizeF>(housing));
        Screen screen;
        screen.frame = QRectF(0, 0, fullMode.width() / 2.0, fullMode.height() / 2.0);
        setHousing(screen, *shown);
        QCOMPARE(notchSize(screen), std::optional<QSizeF>(housing));
        QCOMPARE(screen.auxiliaryTopLeftArea->right() + housing.width(),
                 screen.auxiliaryTopRightArea->left());
        QCOMPARE(screen.auxiliaryTopLeftArea->bottom(), screen.frame.bottom()); // along the top edge

        // show_notch off: the 16:10 area below the housing; nothing to cover.
        QCOMPARE(visibleHousing(*h, fullMode - QSize(0, rows), 2), std::nullopt);
        // Unscaled desktop: the same housing in more points.
        QCOMPARE(visibleHousing(*h, fullMode, 1)->height(), double(rows));
    }

    // What the width comes from, and modes that do not show the housing.
    void widthAndModes() {
        const PanelHousing pro{"apple,j314s", 74, 368};
        const PanelHousing air{"apple,j413", 64, std::nullopt};
        const QSize mode(3024, 1964);
        QCOMPARE(visibleHousing(pro, mode, 1), std::optional<QSizeF>(QSizeF(368, 74)));
        // The setting wins over the table; widths that cannot be a housing's are ignored.
        QCOMPARE(visibleHousing(pro, mode, 2, 190), std::optional<QSizeF>(QSizeF(190, 37)));
        QCOMPARE(visibleHousing(air, QSize(2560, 1664), 2, 170), std::optional<QSizeF>(QSizeF(170, 32)));
        for (double junk : {-5.0, 0.0, 1512.0, 5000.0, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()})
            QCOMPARE(visibleHousing(pro, mode, 2, junk), std::optional<QSizeF>(QSizeF(184, 37)));

        struct Case {
            const char* name;
            QSize mode;
            double dpr;
        };
        const std::vector<Case> none{
            {"portrait", QSize(1964, 3024), 2},
            {"far taller than the housing", QSize(3024, 2100), 2},
            {"a scaled-down mode", QSize(1512, 982), 1},
            {"no mode", QSize(0, 0), 2},
            {"negative mode", QSize(-3024, -1964), 2},
            {"no scale", mode, 0},
            {"scale not a number", mode, std::numeric_limits<double>::quiet_NaN()},
        };
        for (const Case& c : none)
            QVERIFY2(!visibleHousing(pro, c.mode, c.dpr), c.name);
        QVERIFY(!visibleHousing(PanelHousing{"apple,j314s", 0, 368}, mode, 2));
    }

    // A property that is missing, short, oversized or out of range, or a machine that is not a
    // notched MacBook, leaves the screen housing-less.
    void badDeviceTrees_data() {
        QTest::addColumn<QByteArray>("compatible");
        QTest::addColumn<QByteArray>("alias");
        QTest::addColumn<QString>("node");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<int>("rows"); // 0: no housing
        const QByteArray mac("apple,j314s\0apple,t6000\0", 24);
        const QByteArray alias("/soc/dcp@231c00000\0", 19);
        const QString node = "soc/dcp@231c00000";
        QTest::newRow("good") << mac << alias << node << bigEndian(74) << 74;
        QTest::newRow("model later in the list")
            << QByteArray("acme,board\0apple,j415\0", 22) << alias << node << bigEndian(64) << 64;
        QTest::newRow("no alias: the controller under soc")
            << mac << QByteArray() << node << bigEndian(74) << 74;
        // The alias would reach the property, but only by climbing out of a node.
        QTest::newRow("alias climbing") << mac << QByteArray("/soc/../x") << "x" << bigEndian(74) << 0;
        QTest::newRow("missing property") << mac << alias << node << QByteArray() << 0;
        QTest::newRow("short") << mac << alias << node << QByteArray("\0\0J", 3) << 0;
        QTest::newRow("two cells") << mac << alias << node << bigEndian(0) + bigEndian(74) << 0;
        QTest::newRow("huge file") << mac << alias << node << QByteArray(1 << 20, 'x') << 0;
        QTest::newRow("huge value") << mac << alias << node << bigEndian(0xffffffff) << 0;
        QTest::newRow("just too tall") << mac << alias << node << bigEndian(161) << 0;
        QTest::newRow("zero") << mac << alias << node << bigEndian(0) << 0;
        QTest::newRow("text") << mac << alias << node << QByteArray("74\n\0", 4) << 0;
        QTest::newRow("not a MacBook")
            << QByteArray("lenovo,thinkpad-x13s\0qcom,sc8280xp\0", 36) << alias << node << bigEndian(74) << 0;
        QTest::newRow("a MacBook without a notch")
            << QByteArray("apple,j293\0apple,t8103\0", 24) << alias << node << bigEndian(74) << 0;
        QTest::newRow("no compatible") << QByteArray() << alias << node << bigEndian(74) << 0;
        QTest::newRow("a prefix of a model")
            << QByteArray("apple,j314\0", 11) << alias << node << bigEndian(74) << 0;
    }
    void badDeviceTrees() {
        QFETCH(QByteArray, compatible);
        QFETCH(QByteArray, alias);
        QFETCH(QString, node);
        QFETCH(QByteArray, property);
        QFETCH(int, rows);
        FakeDeviceTree tree;
        if (!compatible.isEmpty()) tree.write("compatible", compatible);
        if (!alias.isEmpty()) tree.write("aliases/dcp", alias);
        QDir().mkpath(tree.dir.filePath(node));
        QDir().mkpath(tree.dir.filePath("soc"));
        if (!property.isEmpty()) tree.write(node + "/apple,notch-height", property);
        const std::optional<PanelHousing> h = tree.housing();
        QCOMPARE(h ? h->rows : 0, rows);
    }

    void noDeviceTree() {
        QCOMPARE(DeviceTreeNotch("/nonexistent/device-tree").housing(), std::nullopt);
        QTemporaryDir empty;
        QCOMPARE(DeviceTreeNotch(empty.path()).housing(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(NotchHardwareTest)
#include "NotchHardwareTest.moc"
