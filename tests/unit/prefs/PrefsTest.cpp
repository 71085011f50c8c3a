#include "prefs/Prefs.h"
#include "platform/linux/desktop/SettingsStore.h"

#include "MemoryStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace velmora;
using velmora::test::MemoryStore;

class PrefsTest : public QObject {
    Q_OBJECT
private slots:
    void freshStoreHasRegisteredDefaults() {
        MemoryStore store;
        Prefs prefs(store);
        QCOMPARE(prefs.showActivity(), true);
        QCOMPARE(prefs.replaceHUD(), true);
        QCOMPARE(prefs.haptics(), true);
        QCOMPARE(prefs.openDelay(), 0.12);
        QCOMPARE(prefs.display(), DisplayChoice::builtIn);
        QCOMPARE(prefs.accent(), AccentChoice::white);
        QCOMPARE(prefs.useArtworkColor(), true);
        QCOMPARE(prefs.hudPercentage(), false);
        QCOMPARE(prefs.glow(), true);
        QCOMPARE(prefs.cameraStatus(), true);
        QCOMPARE(prefs.screenStatus(), true);
        QCOMPARE(prefs.lockScreen(), true);
        QCOMPARE(prefs.hasLaunchedBefore(), false);
        QCOMPARE(prefs.showHandle(), true);
        QCOMPARE(prefs.notchWidth(), std::nullopt);
        QVERIFY2(store.writes.isEmpty(), "loading must not write");
        QCOMPARE(Prefs::registeredDefaults().size(), 13);
        QVERIFY(!Prefs::registeredDefaults().contains("hasLaunchedBefore"));
    }

    void storedValuesLoad_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("expected");
        auto row = [](const char* name, QString key, QVariant stored, QString property, QVariant expected) {
            QTest::newRow(name) << key << stored << property << expected;
        };
        row("display exact", "display", "main", "display", QVariant::fromValue(DisplayChoice::main));
        row("display letter case differs", "display", "Main", "display", QVariant::fromValue(DisplayChoice::builtIn));
        row("display all", "display", "all", "display", QVariant::fromValue(DisplayChoice::all));
        row("display number", "display", 2, "display", QVariant::fromValue(DisplayChoice::builtIn));
        row("accent teal", "accent", "teal", "accent", QVariant::fromValue(AccentChoice::teal));
        row("accent unknown", "accent", "magenta", "accent", QVariant::fromValue(AccentChoice::white));
        row("accent capitalised", "accent", "Teal", "accent", QVariant::fromValue(AccentChoice::white));
        row("bool as text (INI)", "glow", "false", "glow", false);
        row("bool as number", "showActivity", 0, "showActivity", false);
        row("bool garbage is false", "replaceHUD", "maybe", "replaceHUD", false);
        row("launched before", "hasLaunchedBefore", true, "hasLaunchedBefore", true);
        row("openDelay as text", "openDelay", "0.3", "openDelay", 0.3);
        row("openDelay garbage", "openDelay", "soon", "openDelay", 0.0);
        row("handle off", "showHandle", false, "showHandle", false);
    }

    // The hand-set housing width: a finite positive number of points, or none.
    void notchWidth() {
        const std::vector<std::pair<QVariant, std::optional<double>>> cases{
            {190, 190.0},           {"184.5", 184.5},      {-5, std::nullopt},    {0, std::nullopt},
            {"wide", std::nullopt}, {"nan", std::nullopt}, {1e300, std::nullopt},
        };
        for (const auto& [stored, expected] : cases) {
            MemoryStore store;
            store.values.insert("notchWidth", stored);
            QCOMPARE(Prefs(store).notchWidth(), expected);
        }
    }
    void storedValuesLoad() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        MemoryStore store;
        store.values.insert(key, stored);
        Prefs prefs(store);
        QCOMPARE(prefs.property(property.toLatin1()), expected);
        QCOMPARE(store.values.value(key), stored); // a fallback leaves the stored value alone
    }

    void assignmentWritesAndNotifiesOnlyOnChange() {
        MemoryStore store;
        Prefs prefs(store);
        QSignalSpy glow(&prefs, &Prefs::glowChanged);
        QSignalSpy display(&prefs, &Prefs::displayChanged);
        QSignalSpy delay(&prefs, &Prefs::openDelayChanged);

        prefs.setGlow(true); // equal: written again, nobody told
        QCOMPARE(store.writes.value("glow"), 1);
        QCOMPARE(store.values.value("glow"), QVariant(true));
        QCOMPARE(glow.count(), 0);
        prefs.setGlow(false);
        QCOMPARE(glow.count(), 1);
        QCOMPARE(store.values.value("glow"), QVariant(false));

        prefs.setDisplay(DisplayChoice::all);
        QCOMPARE(store.values.value("display"), QVariant(QStringLiteral("all")));
        QCOMPARE(store.values.value("display").typeId(), int(QMetaType::QString));
        prefs.setDisplay(DisplayChoice::all);
        QCOMPARE(display.count(), 1);
        QCOMPARE(store.writes.value("display"), 2);

        prefs.setAccent(AccentChoice::teal);
        QCOMPARE(store.values.value("accent"), QVariant(QStringLiteral("teal")));

        prefs.setOpenDelay(0.12);
        QCOMPARE(delay.count(), 0);
        prefs.setOpenDelay(std::nan(""));
        prefs.setOpenDelay(std::nan("")); // NaN never equals itself: both count as changes
        QCOMPARE(delay.count(), 2);
    }

    void outsideWritesAreNotSeenWhileRunning() {
        MemoryStore store;
        Prefs prefs(store);
        store.values.insert("glow", false);
        QCOMPARE(prefs.glow(), true);
    }

    void accentTitlesAndColours() {
        QCOMPARE(title(AccentChoice::white), QStringLiteral("White"));
        QCOMPARE(title(AccentChoice::teal), QStringLiteral("Teal"));
        QCOMPARE(color(AccentChoice::white).redF(), 0.94f);
        QCOMPARE(color(AccentChoice::blue), QColor::fromRgbF(0.35f, 0.62f, 1.0f));
        QCOMPARE(int(allAccentChoices.size()), 9);
        for (auto c : allAccentChoices) QCOMPARE(accentChoiceFromRaw(rawValue(c)), std::optional(c));
        QVERIFY(!displayChoiceFromRaw("builtin"));
    }

    // The real file store: every write is on disk at once, and a damaged file is kept aside.
    void settingsFilePersistsEveryWrite() {
        QTemporaryDir dir;
        const QString path = dir.filePath("velmora/velmora.conf");
        {
            SettingsStore store(path);
            Prefs prefs(store);
            prefs.setDisplay(DisplayChoice::all);
            prefs.setOpenDelay(0.25);
            prefs.setGlow(false);
            store.setValue("streamHelperPID", 4242);
            // No destructor has run yet: the file must already hold the values.
            QSettings onDisk(path, QSettings::IniFormat);
            QCOMPARE(onDisk.value("display").toString(), QStringLiteral("all"));
            QCOMPARE(onDisk.value("glow").toString(), QStringLiteral("false"));
        }
        SettingsStore again(path);
        Prefs prefs(again);
        QCOMPARE(prefs.display(), DisplayChoice::all);
        QCOMPARE(prefs.openDelay(), 0.25);
        QCOMPARE(prefs.glow(), false);
        QCOMPARE(stored::toInteger(again.value("streamHelperPID")), 4242);
        QVERIFY(again.setAsidePath().isEmpty());
    }

    void damagedSettingsFileIsSetAside_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("binary") << QByteArray("\x00\x01\x02garbage", 10);
        QTest::newRow("invalid utf-8") << QByteArray("[General]\nglow=\xff\xfe\n");
        QTest::newRow("not ini") << QByteArray("{\"glow\": false}\n");
        QTest::newRow("open section") << QByteArray("[General\nglow=false\n");
    }
    void damagedSettingsFileIsSetAside() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath("velmora.conf");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();

        SettingsStore store(path);
        Prefs prefs(store);
        QCOMPARE(prefs.glow(), true); // defaults
        QVERIFY(!store.setAsidePath().isEmpty());
        QFile kept(store.setAsidePath());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
        prefs.setGlow(false); // a fresh file is written; the damaged one stays untouched
        QCOMPARE(SettingsStore(path).value("glow").toString(), QStringLiteral("false"));
    }

    void unreadableSettingsPathIsSetAside() {
        QTemporaryDir dir;
        const QString path = dir.filePath("velmora.conf");
        QVERIFY(QDir().mkpath(path)); // a directory where the file should be cannot be read as one
        SettingsStore store(path);
        QVERIFY(!store.setAsidePath().isEmpty());
        QVERIFY(QFileInfo(store.setAsidePath()).isDir());
        store.setValue("glow", false);
        QCOMPARE(SettingsStore(path).value("glow").toString(), QStringLiteral("false"));
    }
};

QTEST_GUILESS_MAIN(PrefsTest)
#include "PrefsTest.moc"
