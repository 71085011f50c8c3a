// The user's settings file: what is read from it, what it holds afterwards (byte for byte when
// nothing changed), files that cannot be read, and the program's own state moving out of it.
#include "platform/linux/desktop/SettingsStore.h"
#include "platform/linux/desktop/StateStore.h"
#include "prefs/Prefs.h"
#include "prefs/ProgramState.h"

#include "MemoryStore.h"
#include "WarningLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;
using velmora::test::MemoryStore;
using velmora::test::WarningLog;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The file's inode: a write through a temporary file and a rename gives a new one.
ino_t inode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// A file that keeps everything a user may write by hand, in QSettings' own form.
const QByteArray kHandWritten = "; Velmora settings, edited by hand\r\n"
                                "[General]\r\n"
                                "showActivity=true\r\n"
                                "glow = true ; soft light\r\n"
                                "glow=true\r\n"
                                "futureOption=@Variant(\\0\\0\\0\\x1a?\\xf0\\0\\0\\0\\0\\0\\0@\\0\\0\\0)\r\n"
                                "notchWidth=190\r\n"
                                "\r\n"
                                "[plugin]\r\n"
                                "colour=\"a, b\"\r\n"
                                "# the end, without a newline";

} // namespace

class SettingsFileTest : public QObject {
    Q_OBJECT

private slots:
    // What each file reads as, with its warnings; the file is never touched by reading.
    void read_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QString>("warning"); // a part of the one expected line; empty for none
        auto row = [](const char* name, QByteArray file, QString property, QVariant expected,
                      QString warning = {}) {
            QTest::newRow(name) << file << property << expected << warning;
        };
        row("valid bool", "glow=false\n", "glow", false);
        row("in [General]", "[General]\nglow=false\n", "glow", false);
        row("invalid bool", "showActivity=banana\n", "showActivity", true, "showActivity=banana");
        row("truncated value", "showActivity=fa", "showActivity", true, "showActivity=fa");
        row("truncated key", "glow=false\nshowActi", "glow", false, "line 2 is not a setting");
        row("bool out of range", "showHandle=3\n", "showHandle", true, "showHandle=3");
        row("number", "openDelay=0.25\n", "openDelay", 0.25);
        row("number out of range", "openDelay=5\n", "openDelay", 0.12, "openDelay=5");
        row("number not a number", "openDelay=soon\n", "openDelay", 0.12, "openDelay=soon");
        row("enum name", "display=all\n", "display", QVariant::fromValue(DisplayChoice::all));
        row("enum unknown", "accent=magenta\n", "accent", QVariant::fromValue(AccentChoice::white),
            "accent=magenta");
        row("quoted", "accent=\"teal\"\n", "accent", QVariant::fromValue(AccentChoice::teal));
        row("duplicated: the last wins", "glow=false\nglow=true\n", "glow", true);
        row("comments and unknown keys", "; mine\n# also mine\nfoo=bar\nglow=false ; off\n", "glow", false);
        row("another program's type", "glow=@Variant(\\0\\0\\0\\x1)\n", "glow", true,
            "glow=@Variant(\\0\\0\\0\\x1)");
        row("empty value", "glow=\n", "glow", true, "glow=");
        row("CRLF", "glow=false\r\n", "glow", false);
        row("in another section", "[other]\nglow=false\n", "glow", true);
        row("not INI at all", "{\"glow\": false}\n", "glow", true, "line 1 is not a setting");
        row("open section", "[General\nglow=false\n", "glow", false, "line 1 is not a setting");
    }
    void read() {
        QFETCH(QByteArray, file);
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        QFETCH(QString, warning);
        QTemporaryDir dir;
        const QString path = dir.filePath("velmora.conf");
        writeFile(path, file);
        const ino_t before = inode(path);
        WarningLog log;
        SettingsStore store(path);
        Prefs prefs(store);
        QCOMPARE(prefs.property(property.toLatin1()), expected);
        if (warning.isEmpty()) {
            QCOMPARE(log.lines, QStringList());
        } else {
            QCOMPARE(log.lines.size(), 1);
            QVERIFY2(log.lines[0].contains(warning), qPrintable(log.lines[0]));
        }
        QCOMPARE(readFile(path), file);
        QCOMPARE(inode(path), before);
    }

    // A change rewrites only its own line; an assignment of the value the file holds writes
    // nothing; a new key goes to the end of [General]; every other byte stays.
    void changesEditOnlyTheirLine() {
        QTemporaryDir dir;
        const QString path = dir.filePath("velmora/velmora.conf");
        QDir().mkpath(dir.filePath("velmora"));
        writeFile(path, kHandWritten);
        SettingsStore store(path);
        Prefs prefs(store);
        QCOMPARE(prefs.notchWidth(), 190.0);

        const ino_t before = inode(path);
        prefs.setShowActivity(true); // what the file says already
        QCOMPARE(inode(path), before);
        QCOMPARE(readFile(path), kHandWritten);

        prefs.setGlow(false);
        QByteArray expected = kHandWritten;
        expected.replace("glow=true\r\n", "glow=false\r\n"); // the last of the two, which is read
        QCOMPARE(readFile(path), expected);
        QVERIFY(inode(path) != before);

        prefs.setDisplay(DisplayChoice::all);
        prefs.setOpenDelay(0.25);
        expected.replace("notchWidth=190\r\n", "notchWidth=190\r\ndisplay=all\nopenDelay=0.25\n");
        QCOMPARE(readFile(path), expected);

        // Read back by a fresh store and by QSettings alike.
        SettingsStore again(path);
        Prefs reread(again);
        QCOMPARE(reread.glow(), false);
        QCOMPARE(reread.display(), DisplayChoice::all);
        QCOMPARE(reread.openDelay(), 0.25);
        QSettings qt(path, QSettings::IniFormat);
        QCOMPARE(qt.value("glow").toString(), QStringLiteral("false"));
        QCOMPARE(qt.value("openDelay").toDouble(), 0.25);
        QCOMPARE(qt.value("plugin/colour").toString(), QStringLiteral("a, b"));
    }

    // A value is written so that it reads back the same, whatever it holds.
    void valuesRoundTrip() {
        QTemporaryDir dir;
        const QString path = dir.filePath("velmora.conf");
        const QStringList texts{"plain",
                                " padded ",
                                "a;b",
                                "a, b",
                                "quote \" and \\ back",
                                "@at",
                                "@@two",
                                "tab\there\nnew line",
                                "\x01"
                                "7",
                                "ünïcödé ✓",
                                ""};
        {
            SettingsStore store(path);
            for (int i = 0; i < texts.size(); ++i)
                store.setValue(QStringLiteral("k%1").arg(i), texts[i]);
            store.setValue("number", 0.1);
            store.setValue("nested/key", "x");
        }
        SettingsStore store(path);
        QSettings qt(path, QSettings::IniFormat);
        for (int i = 0; i < texts.size(); ++i) {
            const QString key = QStringLiteral("k%1").arg(i);
            QCOMPARE(store.value(key).toString(), texts[i]);
            QCOMPARE(qt.value(key).toString(), texts[i]);
        }
        QCOMPARE(store.value("number").toString(), QStringLiteral("0.1"));
        QCOMPARE(store.value("nested/key").toString(), QStringLiteral("x"));
        QCOMPARE(qt.value("nested/key").toString(), QStringLiteral("x"));
    }

    // A hand edit made while the program runs survives the program's next write.
    void handEditsWhileRunningAreKept() {
        QTemporaryDir dir;
        const QString path = dir.filePath("velmora.conf");
        writeFile(path, "glow=true\n");
        SettingsStore store(path);
        Prefs prefs(store);
        writeFile(path, "glow=true\nnotchWidth=200\n");
        prefs.setHudPercentage(true);
        QCOMPARE(readFile(path), QByteArray("glow=true\nnotchWidth=200\nhudPercentage=true\n"));
    }

    // A file that cannot be read is left as it is: one line, the defaults, no write at all, and
    // no first-launch window.
    void unreadableFileIsLeftAlone_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a directory") << "directory";
        QTest::newRow("too large") << "large";
        QTest::newRow("a link to nothing") << "dangling";
        // Permissions do not hold back root: only a user meets them.
        if (::geteuid() != 0) QTest::newRow("no permission in a read-only folder") << "denied";
    }
    void unreadableFileIsLeftAlone() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("velmora.conf");
        if (kind == "directory") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "large") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("glow=false\n");
            QVERIFY(f.resize(SettingsStore::maxFileBytes + 1)); // sparse: takes no room
        } else if (kind == "dangling") {
            QVERIFY(QFile::link(dir.filePath("gone"), path));
        } else {
            writeFile(path, "glow=false\n");
            QVERIFY(QFile::setPermissions(path, {}));
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        }
        const ino_t before = inode(path);
        WarningLog log;
        SettingsStore store(path);
        Prefs prefs(store);
        QCOMPARE(log.lines.size(), 1);
        QVERIFY2(log.lines[0].contains("cannot read the settings file") &&
                     log.lines[0].contains("left as it is"),
                 qPrintable(log.lines[0]));
        QCOMPARE(prefs.glow(), true);
        QCOMPARE(prefs.hasLaunchedBefore(), true);
        prefs.setGlow(false); // kept for the session only
        QCOMPARE(store.value("glow").toString(), QStringLiteral("false"));
        QCOMPARE(inode(path), before);
        QCOMPARE(QFileInfo(path).isSymLink(), kind == "dangling");
        QVERIFY(!QFileInfo::exists(dir.filePath("gone")));
        QCOMPARE(log.lines.size(), 1);
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A file that is no text at all is moved aside, said once; the next change starts a new file.
    void fileThatIsNoTextIsSetAside_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("binary") << QByteArray("\x00\x01\x02garbage", 10);
        QTest::newRow("invalid utf-8") << QByteArray("[General]\nglow=\xff\xfe\n");
    }
    void fileThatIsNoTextIsSetAside() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath("velmora.conf");
        writeFile(path, content);

        WarningLog log;
        SettingsStore store(path);
        Prefs prefs(store);
        QCOMPARE(prefs.glow(), true); // defaults
        QCOMPARE(prefs.hasLaunchedBefore(), true);
        QVERIFY(!store.setAsidePath().isEmpty());
        QCOMPARE(readFile(store.setAsidePath()), content);
        QCOMPARE(log.lines.size(), 1);
        QVERIFY(log.lines[0].contains(store.setAsidePath()));
        prefs.setGlow(false);
        QCOMPARE(readFile(path), QByteArray("glow=false\n"));
        QCOMPARE(readFile(store.setAsidePath()), content);
    }

    // A write that fails says so once, and the values last for the session.
    void failedWriteIsToldOnce() {
        QTemporaryDir dir;
        writeFile(dir.filePath("blocker"), "a file where the folder should be");
        const QString path = dir.filePath("blocker/velmora.conf");
        WarningLog log;
        SettingsStore store(path);
        Prefs prefs(store);
        prefs.setGlow(false);
        prefs.setHaptics(false);
        QCOMPARE(log.count("cannot save the settings file"), 1);
        QCOMPARE(log.lines.size(), 1);
        QCOMPARE(store.value("haptics").toString(), QStringLiteral("false"));
    }

    // Earlier versions kept the adapter's process id (and saved bindings) in the settings file:
    // moved out with one write, the rest of the file untouched, and nothing more once moved.
    void programStateMovesOut() {
        QTemporaryDir dir;
        const QString path = dir.filePath("velmora.conf");
        const QByteArray user = "; mine\n[General]\nglow=false\n";
        writeFile(path, user + "streamHelperPID=4242\n\n[gnomeKeys]\nstate=taken\n"
                               "saved\\volume-up=\"['<Super>XF86AudioRaiseVolume', 'a\\\\'b']\"\n"
                               "saved\\custom-keybindings=@@as []\n");
        SettingsStore settings(path);
        MemoryStore runtime, persistent;
        moveOutOfSettings(settings, runtime, "streamHelperPID");
        QCOMPARE(stored::toInteger(runtime.values.value("streamHelperPID")), 4242);
        moveOutOfSettings(settings, persistent, "gnomeKeys");
        QCOMPARE(persistent.values.value("gnomeKeys/state").toString(), QStringLiteral("taken"));
        QCOMPARE(persistent.values.value("gnomeKeys/saved/volume-up").toString(),
                 QStringLiteral("['<Super>XF86AudioRaiseVolume', 'a\\'b']"));
        QCOMPARE(persistent.values.value("gnomeKeys/saved/custom-keybindings").toString(),
                 QStringLiteral("@as []"));
        QCOMPARE(readFile(path), user);

        const ino_t before = inode(path);
        moveOutOfSettings(settings, runtime, "streamHelperPID");
        QCOMPARE(inode(path), before);
        QCOMPARE(runtime.writes.value("streamHelperPID"), 1);
    }

    // The program's own files follow the XDG variables, apart from the settings.
    void stateLivesInTheXdgStateAndRuntimeDirectories() {
        QTemporaryDir dir;
        qputenv("XDG_STATE_HOME", dir.filePath("state").toUtf8());
        qputenv("XDG_RUNTIME_DIR", dir.filePath("run").toUtf8());
        QCOMPARE(StateStore::persistentPath(), dir.filePath("state/velmora/state.ini"));
        QCOMPARE(StateStore::runtimePath(), dir.filePath("run/velmora/runtime.ini"));
        qunsetenv("XDG_RUNTIME_DIR"); // without one, the state directory stands in
        QCOMPARE(StateStore::runtimePath(), dir.filePath("state/velmora/runtime.ini"));
        qputenv("XDG_STATE_HOME", "relative/is/ignored");
        QCOMPARE(StateStore::persistentPath(), QDir::homePath() + "/.local/state/velmora/state.ini");

        StateStore state(dir.filePath("state/velmora/state.ini"));
        state.setValue("streamHelperPID", 4242);
        QCOMPARE(
            stored::toInteger(StateStore(dir.filePath("state/velmora/state.ini")).value("streamHelperPID")),
            4242);
        state.remove("streamHelperPID");
        QVERIFY(!StateStore(dir.filePath("state/velmora/state.ini")).value("streamHelperPID").isValid());
        qunsetenv("XDG_STATE_HOME");
    }
};

QTEST_GUILESS_MAIN(SettingsFileTest)
#include "SettingsFileTest.moc"
