// The backlight backend on a fake sysfs tree, writing directly or through a fake logind on a
// private bus.
#include "platform/linux/kernel/SysfsBacklight.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace velmora;

namespace {

// A sysfs root with backlight devices; each lives under devices/ and is linked from class/backlight.
struct Tree {
    // Must stay ahead of root, whose initialiser reads the path. The folder is deleted together
    // with the Tree, so every test starts from files of its own.
    QTemporaryDir dir;
    QString root = dir.path();

    // `parent` is the device's directory under devices/, e.g. "pci0/drm/card0/card0-eDP-1".
    QString add(const QString& name, const QString& type, const QByteArray& brightness, const QByteArray& max,
                const QString& parent = QStringLiteral("platform")) {
        const QString real = root + "/devices/" + parent + "/" + name;
        QDir().mkpath(real);
        QDir().mkpath(root + "/class/backlight");
        write(real + "/type", type.toUtf8());
        write(real + "/brightness", brightness);
        write(real + "/max_brightness", max);
        // As in real sysfs, the class entry is a link. Following it leads to the full device path,
        // where a connector such as card0-eDP-1 appears as a parent directory.
        QFile::link(real, root + "/class/backlight/" + name);
        return real;
    }
    // Adds the newline that sysfs attributes end with, so the backend has to cope with it: an
    // "empty" value is a file holding just a line break.
    static void write(const QString& path, const QByteArray& text) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text + "\n");
    }
    // Goes through the class link and trims, so a value compares equal with or without a final
    // newline. A file that cannot be opened reads as empty.
    QByteArray read(const QString& name) const {
        QFile f(root + "/class/backlight/" + name + "/brightness");
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
    }
};

QDBusConnection bus() {
    return QDBusConnection::sessionBus();
}
// Nothing listens at this address, so the backend gets a connection that is not open and has
// direct writing left.
QDBusConnection noBus() {
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), "none");
}

// Turns the backend's status code into an optional: any result other than 0 means no value.
std::optional<float> brightness(SysfsBacklight& b) {
    float value = -1;
    if (b.getBrightness(1, &value) != 0) return std::nullopt;
    return value;
}

// Root may write any file; drop that power (from the effective set only) so that file modes count.
class NoFileOverride {
public:
    NoFileOverride() {
        if (geteuid() != 0) return;
        syscall(SYS_capget, &m_header, m_saved);
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // Both capabilities have numbers below 32, so their bits are in the first of the two
        // 32-bit words that version 3 uses. The permitted set is left alone, which is what allows
        // the destructor to raise them again.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_dropped = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~NoFileOverride() {
        if (m_dropped) syscall(SYS_capset, &m_header, m_saved);
    }
    // Without root there is nothing to drop, so that counts as success; as root the capset call
    // must have worked.
    bool ok() const { return geteuid() != 0 || m_dropped; }

private:
    // Process id 0 means the calling thread. The drop therefore does not reach a helper process
    // that is already running.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

// Runs the fake logind for the lifetime of the object. The helper prints "ready" after it owns its
// bus name, so once ok is true a call to the service finds it.
class Logind {
public:
    Logind(const QString& root, bool refuse) {
        m_process.start(qEnvironmentVariable("VELMORA_FAKE_LOGIND"),
                        refuse ? QStringList{root, "refuse"} : QStringList{root});
        ok = m_process.waitForReadyRead(10000) && m_process.readAllStandardOutput().startsWith("ready");
    }
    ~Logind() {
        // The end of its standard input tells the helper to quit; it is killed if it has not done
        // so within five seconds.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) m_process.kill();
    }
    bool ok = false;

private:
    QProcess m_process;
};

} // namespace

class BacklightTest : public QObject {
    Q_OBJECT
private slots:
    void choosesTheDevice_data() {
        QTest::addColumn<QStringList>("devices"); // name:type[:connector]
        QTest::addColumn<QString>("chosen");
        // The panel's device wins although its type, raw, ranks last among the three.
        QTest::newRow("panel's connector first")
            << QStringList{"acpi_video0:firmware", "intel_backlight:raw:card0-eDP-1", "dell:platform"}
            << "intel_backlight";
        // DP earns no preference, so the type decides and firmware comes before raw.
        QTest::newRow("an external connector is no panel")
            << QStringList{"ddcci:raw:card0-DP-2", "acpi_video0:firmware"} << "acpi_video0";
        QTest::newRow("firmware, then platform, then raw")
            << QStringList{"raw0:raw", "plat0:platform", "fw0:firmware"} << "fw0";
        // The names sort the other way round, so an alphabetical choice would fail here.
        QTest::newRow("platform before raw") << QStringList{"a_raw:raw", "b_plat:platform"} << "b_plat";
        QTest::newRow("unknown types are not used") << QStringList{"odd:weird"} << "";
        QTest::newRow("none") << QStringList{} << "";
    }
    void choosesTheDevice() {
        QFETCH(QStringList, devices);
        QFETCH(QString, chosen);
        Tree tree;
        for (const QString& d : devices) {
            // "intel_backlight:raw:card0-eDP-1" splits into three parts and ends up in
            // devices/pci0/drm/card0/card0-eDP-1/intel_backlight; with two parts the parent is
            // "platform".
            const QStringList parts = d.split(':');
            tree.add(parts[0], parts[1], "1", "10",
                     parts.size() > 2 ? "pci0/drm/card0/" + parts[2] : QStringLiteral("platform"));
        }
        SysfsBacklight backlight(tree.root, noBus());
        QCOMPARE(QFileInfo(backlight.device()).fileName(), chosen);
        QCOMPARE(brightness(backlight).has_value(), !chosen.isEmpty());
    }

    void junkReadsAsNoValue_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("max");
        QTest::addColumn<float>("expected"); // negative: no value
        QTest::newRow("plain") << QByteArray("300") << QByteArray("1000") << 0.3f;
        QTest::newRow("full") << QByteArray("7") << QByteArray("7") << 1.0f;
        QTest::newRow("text") << QByteArray("bright") << QByteArray("1000") << -1.0f;
        QTest::newRow("empty") << QByteArray("") << QByteArray("1000") << -1.0f;
        QTest::newRow("above max") << QByteArray("1001") << QByteArray("1000") << -1.0f;
        QTest::newRow("negative") << QByteArray("-1") << QByteArray("1000") << -1.0f;
        QTest::newRow("max zero") << QByteArray("0") << QByteArray("0") << -1.0f;
        QTest::newRow("max negative") << QByteArray("0") << QByteArray("-5") << -1.0f;
        // The value is above 2147483647, the largest int.
        QTest::newRow("max beyond int") << QByteArray("5") << QByteArray("99999999999") << -1.0f;
        QTest::newRow("max junk") << QByteArray("5") << QByteArray("12ab") << -1.0f;
        QTest::newRow("huge file") << QByteArray(1 << 20, '1') << QByteArray("1000") << -1.0f;
    }
    void junkReadsAsNoValue() {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, max);
        QFETCH(float, expected);
        Tree tree;
        tree.add("fw", "firmware", value, max);
        SysfsBacklight backlight(tree.root, noBus());
        const std::optional<float> read = brightness(backlight);
        QCOMPARE(read.has_value(), expected >= 0);
        if (read) QCOMPARE(*read, expected);
    }

    void resolvesOnceAndWritesDirectlyWhenPermitted() {
        Tree tree;
        SysfsBacklight backlight(tree.root, noBus());
        // This read settles the search for this object, so the device added next stays unseen by
        // it; the fresh object below finds it.
        QVERIFY(!brightness(backlight)); // nothing yet, and not looked for again
        tree.add("fw", "firmware", "50", "100");
        QVERIFY(!brightness(backlight));

        SysfsBacklight fresh(tree.root, noBus());
        QCOMPARE(*brightness(fresh), 0.5f);
        QCOMPARE(fresh.setBrightness(1, 0.25f), 0);
        // 0.25 of a maximum of 100 is written as the raw value 25.
        QCOMPARE(tree.read("fw"), QByteArray("25"));
        QCOMPARE(*brightness(fresh), 0.25f);
    }

    void writesThroughLogindWhenTheFileIsNotOurs() {
        Tree tree;
        const QString real = tree.add("intel_backlight", "raw", "1200", "2400", "pci0/drm/card0/card0-eDP-1");
        // The mode is set on the real file, since it refuses writing while still allowing the
        // reads that the test makes.
        QVERIFY(::chmod(QFile::encodeName(real + "/brightness").constData(), 0444) == 0);
        Logind logind(tree.root, false);
        QVERIFY(logind.ok);
        NoFileOverride unprivileged;
        QVERIFY(unprivileged.ok());
        SysfsBacklight backlight(tree.root, bus());
        QCOMPARE(*brightness(backlight), 0.5f);
        QCOMPARE(backlight.setBrightness(1, 0.5625f), 0);
        // 0.5625 × 2400 is exactly 1350, and 1350 / 2400 gives 0.5625 back, so rounding cannot
        // blur the result.
        QCOMPARE(tree.read("intel_backlight"), QByteArray("1350"));
        QCOMPARE(*brightness(backlight), 0.5625f);
    }

    void aRefusingOrMissingLogindFailsTheWrite() {
        Tree tree;
        const QString real = tree.add("fw", "firmware", "3", "10");
        QVERIFY(::chmod(QFile::encodeName(real + "/brightness").constData(), 0444) == 0);
        NoFileOverride unprivileged;
        QVERIFY(unprivileged.ok());
        {
            SysfsBacklight noLogind(tree.root, bus()); // no such service on the bus
            QVERIFY(noLogind.setBrightness(1, 0.5f) != 0);
        }
        Logind logind(tree.root, true);
        QVERIFY(logind.ok);
        SysfsBacklight backlight(tree.root, bus());
        QCOMPARE(*brightness(backlight), 0.3f);
        QVERIFY(backlight.setBrightness(1, 0.5f) != 0);
        // The refused write must leave the old 3 of 10 in place.
        QCOMPARE(tree.read("fw"), QByteArray("3"));
    }
};

QTEST_GUILESS_MAIN(BacklightTest)
#include "BacklightTest.moc"
