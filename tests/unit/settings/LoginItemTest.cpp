/*
 * Checks that a LoginItem switches autostart on and off through a desktop entry file, and that the
 * file alone decides the state it reports. Each test works in a temporary folder: it either lets
 * setEnabled() write the entry and reads it back with isEnabled(), or places a file by hand and
 * asks whether it counts. The last test covers the default path, which depends on XDG_CONFIG_HOME.
 */
#include "settings/LoginItem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace velmora;

class LoginItemTest : public QObject {
    Q_OBJECT
private slots:
    // Whatever the program's path holds, the entry written for it runs exactly that program.
    void entryRunsTheProgram_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << "/usr/bin/velmora";
        QTest::newRow("spaces") << "/home/ann/My Apps/velmora";
        // Double quote, backtick, dollar and backslash are the characters that need a backslash
        // inside a quoted Exec argument.
        QTest::newRow("quoting characters") << "/opt/a\"b`c$d\\e/velmora";
        // A percent sign starts a field code in Exec, so a literal one is written as %%; otherwise
        // %f would be replaced by a file name.
        QTest::newRow("percent and field code") << "/opt/100%/%f/velmora";
        // Holds a real tab, then a backslash followed by s. In a desktop entry value \s means a
        // space, so the backslash must be escaped once more to survive.
        QTest::newRow("escapes of the value") << "/opt/tab\there\\s/velmora";
    }
    void entryRunsTheProgram() {
        QFETCH(QString, program);
        QTemporaryDir dir;
        // The autostart folder does not exist yet; enabling has to create it.
        LoginItem item(program, dir.filePath("autostart/org.velmora.Velmora.desktop"));
        QVERIFY(!item.isEnabled());
        QVERIFY(item.setEnabled(true));
        QVERIFY(item.isEnabled());
        // Another program's item reading the same entry does not count it as its own.
        QVERIFY(!LoginItem(program + "x", item.entryPath()).isEnabled());
        // setEnabled() returns the state that results, so false here means "now off", not
        // "failed".
        QVERIFY(!item.setEnabled(false));
        QVERIFY(!QFile::exists(item.entryPath()));
    }

    void plainPathIsWrittenAsTheDesktopEntryExpects() {
        QTemporaryDir dir;
        LoginItem item("/usr/bin/velmora", dir.filePath("org.velmora.Velmora.desktop"));
        QVERIFY(item.setEnabled(true));
        QFile file(item.entryPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        QVERIFY(text.contains("\nType=Application\n"));
        // Quoted even though this path has no special characters. The leading newline ties the
        // match to the start of a line, so a key that merely ends in Exec cannot satisfy it.
        QVERIFY(text.contains("\nExec=\"/usr/bin/velmora\"\n"));
    }

    // Entries found in the folder: only one that runs us and is not hidden counts.
    void entriesFoundInTheFolder_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("ours, unquoted")
            << QByteArray("[Desktop Entry]\nType=Application\nExec=/usr/bin/velmora\n") << true;
        // Spaces around the equals sign are ignored, and Hidden=false is the same as no Hidden
        // key.
        QTest::newRow("ours, shown") << QByteArray("[Desktop Entry]\nExec = /usr/bin/velmora\nHidden=false\n")
                                     << true;
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nExec=/usr/bin/velmora\nHidden=true\n")
                                << false;
        // The full path is compared; the same file name in another folder is another program.
        QTest::newRow("another program")
            << QByteArray("[Desktop Entry]\nExec=/usr/local/bin/velmora\n") << false;
        // Only Exec in the [Desktop Entry] group counts, not the one of an action group.
        QTest::newRow("exec of an action only")
            << QByteArray("[Desktop Entry]\nName=V\n[Desktop Action x]\nExec=/usr/bin/velmora\n") << false;
        QTest::newRow("unterminated quote")
            << QByteArray("[Desktop Entry]\nExec=\"/usr/bin/velmora\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void entriesFoundInTheFolder() {
        QFETCH(QByteArray, content);
        QFETCH(bool, enabled);
        QTemporaryDir dir;
        QFile file(dir.filePath("v.desktop"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Flushes the buffered bytes, so that LoginItem finds the whole content when it opens the
        // file by name.
        file.close();
        QCOMPARE(LoginItem("/usr/bin/velmora", file.fileName()).isEnabled(), enabled);
    }

    // A write that cannot happen leaves the item off and says so.
    void failedWriteReportsOff_data() {
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::newRow("read-only folder") << true;
        QTest::newRow("autostart is a file") << false;
    }
    void failedWriteReportsOff() {
        QFETCH(bool, readOnlyFolder);
        QTemporaryDir dir;
        const QString folder = dir.filePath("autostart");
        if (readOnlyFolder) {
            // Root is not held back by permission bits, so the write would succeed and the case
            // would prove nothing.
            if (::geteuid() == 0) QSKIP("root writes into read-only folders");
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        } else {
            // An empty file takes the folder's name, so no directory can be made there.
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        LoginItem item("/usr/bin/velmora", folder + "/org.velmora.Velmora.desktop");
        QVERIFY(!item.setEnabled(true));
        QVERIFY(!item.isEnabled());
        // Gives write permission back before QTemporaryDir removes the tree at the end of the
        // scope.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void entryLivesInTheUserAutostartFolder_data() {
        QTest::addColumn<QByteArray>("configHome");
        QTest::addColumn<QString>("expected");
        const QString home = QDir::homePath() + "/.config/autostart/org.velmora.Velmora.desktop";
        QTest::newRow("set") << QByteArray("/tmp/cfg") << "/tmp/cfg/autostart/org.velmora.Velmora.desktop";
        QTest::newRow("unset") << QByteArray() << home;
        // The XDG rules accept absolute paths only, so a relative value counts as unset.
        QTest::newRow("relative") << QByteArray("cfg") << home;
    }
    void entryLivesInTheUserAutostartFolder() {
        QFETCH(QByteArray, configHome);
        QFETCH(QString, expected);
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        if (configHome.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configHome);
        // The path is kept and the environment restored before comparing, because a failing
        // QCOMPARE returns at once and would leave the changed variable to later tests.
        const QString path = LoginItem::defaultEntryPath();
        if (saved.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", saved);
        QCOMPARE(path, expected);
    }
};

QTEST_GUILESS_MAIN(LoginItemTest)
#include "LoginItemTest.moc"
