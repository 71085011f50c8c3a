// Icon files found in freedesktop icon themes: the size that fits, else the nearest, in the theme,
// its parents, then hicolor, across several base folders.
#include "platform/linux/desktop/IconTheme.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

// Creates the parent folders first, since opening a QFile for writing does not. Icons are written
// with no content because the tests compare only the paths found.
void writeFile(const QString& path, const QByteArray& bytes = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class IconThemeTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Passed to the search in this order, the user's folder first.
    QString m_user, m_system; // two base folders

private slots:
    // Runs once before the data rows, which share this tree and only read it.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_user = m_dir.path() + "/user";
        m_system = m_dir.path() + "/system";
        // The child's description is in the user's folder, some of its icons in the system's.
        writeFile(m_user + "/child/index.theme",
                  "[Icon Theme]\nName=Child\nInherits=parent\nDirectories=32x32/apps,64x64/apps\n"
                  "# a comment\n[32x32/apps]\nSize=32\nType=Fixed\n\n[64x64/apps]\nSize=64\nType=Fixed\n");
        // Parent inherits child while child inherits parent, so the search has to cope with a
        // loop. The 48x48 folder gives no Type, which the icon theme specification reads as
        // Threshold with a tolerance of 2, so it fits 46 to 50 pixels. The scalable folder fits 16
        // to 512.
        writeFile(m_system + "/parent/index.theme",
                  "[Icon Theme]\nInherits=child\nDirectories=48x48/apps,scalable/apps\n"
                  "[48x48/apps]\nSize=48\n[scalable/apps]\nSize=128\nMinSize=16\nMaxSize=512\n"
                  "Type=Scalable\n");
        // Neither child nor parent names hicolor in Inherits, so an icon found here shows that it
        // is searched without being asked for.
        writeFile(m_system + "/hicolor/index.theme",
                  "[Icon Theme]\nDirectories=64x64/apps,broken\n[64x64/apps]\nSize=64\nType=Fixed\n"
                  "[broken]\nSize=junk\n");
        // The same icon in two sizes, split over the base folders: 32 in the user's, 64 in the
        // system's. The system's child folder has no index.theme and depends on the description in
        // the user's.
        writeFile(m_user + "/child/32x32/apps/sizes.png");
        writeFile(m_system + "/child/64x64/apps/sizes.png");
        // Child has this icon only at 32, while parent has it in a folder that fits any size from
        // 16 to 512.
        writeFile(m_user + "/child/32x32/apps/nearest.png");
        writeFile(m_system + "/parent/scalable/apps/nearest.svg");
        writeFile(m_system + "/parent/scalable/apps/inherited.svg");
        writeFile(m_system + "/parent/48x48/apps/threshold.xpm");
        writeFile(m_system + "/hicolor/64x64/apps/fallback.png");
        writeFile(m_system + "/hicolor/broken/apps/junk.png");
    }

    void find_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("file"); // under the temporary folder; "" for none
        // The fitting size wins over the order of base folders: the user's folder comes first but
        // holds only the 32 pixel file.
        QTest::newRow("the size asked for, from another base folder") << "sizes" << 64 << "child"
                                                                      << "/system/child/64x64/apps/sizes.png";
        // Neither fixed size fits 40. The distances are 40 - 32 = 8 and 64 - 40 = 24, so the 32
        // pixel file is nearer.
        QTest::newRow("the nearest size") << "sizes" << 40 << "child"
                                          << "/user/child/32x32/apps/sizes.png";
        // Parent's scalable folder covers 64 exactly and child's file is 32 off, yet child wins:
        // all sizes of one theme are tried before the next theme.
        QTest::newRow("the theme's own nearest before a parent's exact")
            << "nearest" << 64 << "child"
            << "/user/child/32x32/apps/nearest.png";
        QTest::newRow("from the parent") << "inherited" << 64 << "child"
                                         << "/system/parent/scalable/apps/inherited.svg";
        // The upper edge of the tolerance: 48 + 2 = 50 still fits.
        QTest::newRow("within the threshold") << "threshold" << 50 << "child"
                                              << "/system/parent/48x48/apps/threshold.xpm";
        QTest::newRow("hicolor last") << "fallback" << 64 << "child"
                                      << "/system/hicolor/64x64/apps/fallback.png";
        QTest::newRow("no theme named") << "fallback" << 64 << ""
                                        << "/system/hicolor/64x64/apps/fallback.png";
        // A theme without any description on disk is no error; the search goes on to hicolor.
        QTest::newRow("an unknown theme") << "fallback" << 64 << "nonesuch"
                                          << "/system/hicolor/64x64/apps/fallback.png";
        QTest::newRow("a folder without a size") << "junk" << 64 << "child"
                                                 << "";
        // No theme holds this name, so nothing cuts the search short, and it must still end
        // despite the loop between child and parent.
        QTest::newRow("missing") << "missing" << 64 << "child"
                                 << "";
        QTest::newRow("a path") << "../hicolor/64x64/apps/fallback" << 64 << "child"
                                << "";
    }
    void find() {
        QFETCH(QString, name);
        QFETCH(int, pixels);
        QFETCH(QString, theme);
        QFETCH(QString, file);
        const QString found = findThemeIcon(name, pixels, theme, {m_user, m_system});
        // A null and an empty QString compare equal, so either one passes as "none".
        QCOMPARE(found, file.isEmpty() ? QString() : m_dir.path() + file);
    }
};

QTEST_GUILESS_MAIN(IconThemeTest)
#include "IconThemeTest.moc"
