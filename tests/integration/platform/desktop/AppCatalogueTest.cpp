// XDG desktop entries and icons through the real icon theme machinery of the X11 platform, over a
// private set of XDG data directories.
#include "platform/linux/desktop/XdgAppCatalogue.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

// Missing parent folders are created first. A failed QVERIFY leaves this helper but not its
// caller, so the caller goes on with its next line while the test is already marked as failed.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The whole 64x64 image has one colour, so a single pixel is enough to tell later which file an
// icon was loaded from.
void writeIcon(const QString& path, QColor color) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(color);
    QVERIFY(image.save(path));
}

// An icon of another size, a null one included, gives an invalid QColor. That equals none of the
// expected colours, so the comparison in the test fails instead of reading a pixel out of range.
QColor centreOf(const QImage& icon) {
    if (icon.size() != QSize(64, 64)) return {};
    return icon.pixelColor(32, 32);
}

} // namespace

// The files are written once, in initTestCase, and the tests afterwards just read them. Both
// folders come from main, which has put the same strings into the environment, so the expected
// paths here can be built from them.
class AppCatalogueTest : public QObject {
    Q_OBJECT

    QString m_home;   // XDG_DATA_HOME
    QString m_system; // the only XDG_DATA_DIRS entry

public:
    AppCatalogueTest(QString home, QString system) : m_home(std::move(home)), m_system(std::move(system)) {}

private slots:
    void initTestCase() {
        // Theme lookup searches the subdirectories that index.theme lists, so 64x64/apps has to be
        // declared or the two icons below would not be found.
        writeFile(
            m_home + "/icons/hicolor/index.theme",
            "[Icon Theme]\nName=Hicolor\nDirectories=64x64/apps\n\n[64x64/apps]\nSize=64\nType=Fixed\n");
        writeIcon(m_home + "/icons/hicolor/64x64/apps/velmora-test-themed.png", Qt::red);
        // The generic icon has a colour of its own, so genericIcon can tell a fallback from a
        // wrongly matched icon.
        writeIcon(m_home + "/icons/hicolor/64x64/apps/application-x-executable.png", Qt::darkGray);
        // This folder belongs to no icon theme and no pixmaps folder; the entry reaches it by its
        // full path.
        writeIcon(m_home + "/elsewhere/absolute.png", Qt::green);
        writeIcon(m_system + "/pixmaps/velmora-test-legacy.png", Qt::blue);
        // Two decoys surround the real key: an Icon in another group and a localised Icon[de],
        // both "wrong". The real one has spaces around its equals sign, which must not become part
        // of the name.
        writeFile(m_home + "/applications/org.example.Themed.desktop",
                  "# a comment\n[Desktop Action new]\nIcon=wrong\n\n[Desktop Entry]\nName=Themed\n"
                  "Icon[de]=wrong\nIcon = velmora-test-themed\nExec=themed\n");
        writeFile(m_home + "/applications/org.example.Absolute.desktop",
                  "[Desktop Entry]\nIcon=" + m_home.toUtf8() + "/elsewhere/absolute.png\n");
        writeFile(m_system + "/applications/org.example.Legacy.desktop",
                  "[Desktop Entry]\nIcon=velmora-test-legacy\n");
        writeFile(m_system + "/applications/org.example.NoIcon.desktop", "[Desktop Entry]\nName=Plain\n");
        // This entry really exists, one level above applications/. The ids "../outside" and the
        // absolute one point at it, so an empty result for them comes from refusing the id, not
        // from a missing file.
        writeFile(m_home + "/outside.desktop", "[Desktop Entry]\nIcon=velmora-test-themed\n");
    }

    void applicationPath_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path"); // "" for none
        QTest::newRow("in the user's data")
            << "org.example.Themed" << m_home + "/applications/org.example.Themed.desktop";
        QTest::newRow("in the system's data")
            << "org.example.Legacy" << m_system + "/applications/org.example.Legacy.desktop";
        QTest::newRow("not installed") << "org.example.Missing"
                                       << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("parent folder") << "../outside"
                                       << "";
        QTest::newRow("dots inside") << "org..example"
                                     << "";
        QTest::newRow("slash") << "sub/org.example.Themed"
                               << "";
        QTest::newRow("absolute") << m_home + "/outside"
                                  << "";
    }
    void applicationPath() {
        QFETCH(QString, id);
        QFETCH(QString, path);
        // No path and an empty path both compare equal to "", which is how the rows write "none".
        QCOMPARE(XdgAppCatalogue().applicationPath(id).value_or(QString()), path);
    }

    void icon_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("from the icon theme") << "org.example.Themed" << QColor(Qt::red);
        QTest::newRow("by absolute path") << "org.example.Absolute" << QColor(Qt::green);
        QTest::newRow("from the legacy pixmaps") << "org.example.Legacy" << QColor(Qt::blue);
    }
    void icon() {
        QFETCH(QString, id);
        QFETCH(QColor, colour);
        XdgAppCatalogue catalogue;
        const auto path = catalogue.applicationPath(id);
        // Stops here when the entry was not found, since the next line dereferences the optional.
        QVERIFY(path);
        QCOMPARE(centreOf(catalogue.icon(*path, 64)), colour);
    }

    // An entry that names no icon, or one that cannot be read, gets the theme's generic one.
    void genericIcon() {
        XdgAppCatalogue catalogue;
        const auto path = catalogue.applicationPath("org.example.NoIcon");
        QVERIFY(path);
        QCOMPARE(centreOf(catalogue.icon(*path, 64)), QColor(Qt::darkGray));
        // The path goes straight to icon(), without applicationPath, because no id could lead to a
        // file that does not exist.
        QCOMPARE(centreOf(catalogue.icon(m_home + "/no/such/file.desktop", 64)), QColor(Qt::darkGray));
    }

    void iconName_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QByteArray("[Desktop Entry]\nIcon=player\n") << "player";
        // After C++ unescaping the file holds my\sicon\\x: \s turns into a space and the double
        // backslash into a single one, giving "my icon\x".
        QTest::newRow("escapes") << QByteArray("[Desktop Entry]\nIcon=my\\sicon\\\\x\n") << "my icon\\x";
        // The file holds a\qb, and as \q is no known escape both of its characters stay.
        QTest::newRow("unknown escape kept") << QByteArray("[Desktop Entry]\nIcon=a\\qb\n") << "a\\qb";
        // The carriage return must go from the group header as well as from the value, or the
        // group would not be recognised.
        QTest::newRow("CRLF") << QByteArray("[Desktop Entry]\r\nIcon=player\r\n") << "player";
        QTest::newRow("other group only") << QByteArray("[Desktop Action a]\nIcon=player\n") << "";
        QTest::newRow("localised only") << QByteArray("[Desktop Entry]\nIcon[fr]=player\n") << "";
        // A key counts once its group has been opened, so the header that follows comes too late
        // for it.
        QTest::newRow("before any group") << QByteArray("Icon=player\n[Desktop Entry]\n") << "";
        QTest::newRow("not an entry") << QByteArray("\x89PNG\r\n\x1a\n\0\0") << "";
    }
    void iconName() {
        QFETCH(QByteArray, entry);
        QFETCH(QString, name);
        QCOMPARE(XdgAppCatalogue::iconName(entry), name);
    }
};

int main(int argc, char** argv) {
    // The data directories must be set before the platform reads its icon theme paths.
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    const QString home = dir.path() + "/home-data", system = dir.path() + "/system-data";
    QDir().mkpath(home);
    QDir().mkpath(system);
    qputenv("XDG_DATA_HOME", home.toUtf8());
    qputenv("XDG_DATA_DIRS", system.toUtf8());
    // Replaces whatever platform the environment asked for, so the run needs an X server.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    AppCatalogueTest test(home, system);
    return QTest::qExec(&test, argc, argv);
}

#include "AppCatalogueTest.moc"
