/*
 * Pins how Prefs takes its values from a key-value store and what its setters put back. Most tests
 * fill a MemoryStore, build a Prefs on it, then look at three things: the value the getter
 * returns, the writes the store counted, and the lines WarningLog caught. Prefs reads the store
 * while it is being built, so store contents and log must be in place first. Setters and getters
 * are then checked on the live object, with signal spies telling a real change from a repeated
 * value.
 */
#include "prefs/Prefs.h"

#include "MemoryStore.h"
#include "WarningLog.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace velmora;
using velmora::test::MemoryStore;
using velmora::test::WarningLog;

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
        // The size is pinned, so a newly registered default has to be counted here too.
        // hasLaunchedBefore reads false above without being registered.
        QCOMPARE(Prefs::registeredDefaults().size(), 13);
        QVERIFY(!Prefs::registeredDefaults().contains("hasLaunchedBefore"));
    }

    // Each value is checked as it is read: a valid one is used, anything else reads as the key's
    // default and is named once on standard error. The store is never changed by reading.
    void storedValuesLoad_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<bool>("invalid");
        // The QVariant parameters turn plain literals such as "main", 0 or true into the exact
        // column type that QFETCH asks for later.
        auto row = [](const char* name, QString key, QVariant stored, QVariant expected, bool invalid) {
            QTest::newRow(name) << key << stored << expected << invalid;
        };
        // Enum expectations are wrapped as their own type, because that is what reading the
        // property through QObject gives back.
        const auto display = [](DisplayChoice c) { return QVariant::fromValue(c); };
        const auto accent = [](AccentChoice c) { return QVariant::fromValue(c); };
        row("display exact", "display", "main", display(DisplayChoice::main), false);
        // Enum names match by exact letter case: "Main" is not "main", so the default builtIn is
        // used and a warning is due.
        row("display letter case differs", "display", "Main", display(DisplayChoice::builtIn), true);
        row("display all", "display", "all", display(DisplayChoice::all), false);
        // A number is not taken as an index into the choices.
        row("display number", "display", 2, display(DisplayChoice::builtIn), true);
        row("display empty", "display", "", display(DisplayChoice::builtIn), true);
        row("accent teal", "accent", "teal", accent(AccentChoice::teal), false);
        row("accent unknown", "accent", "magenta", accent(AccentChoice::white), true);
        row("accent capitalised", "accent", "Teal", accent(AccentChoice::white), true);
        row("accent of another type", "accent", QVariant::fromValue(UnreadValue{"@Variant(x)"}),
            accent(AccentChoice::white), true);
        row("bool as text (INI)", "glow", "false", false, false);
        // Unlike enum names, the words for a bool are accepted in capitals.
        row("bool in capitals", "glow", "FALSE", false, false);
        row("bool as yes/no", "haptics", "no", false, false);
        row("bool as number", "showActivity", 0, false, false);
        row("bool as numeric text", "showHandle", "0", false, false);
        row("bool one", "showHandle", "1", true, false);
        // The default of showHandle is true, which is also what "any nonzero number is true" would
        // give. Only the expected warning shows that 2 was refused.
        row("bool two is no bool", "showHandle", "2", true, true);
        row("bool garbage reads as the default", "replaceHUD", "maybe", true, true);
        row("bool truncated", "showActivity", "fa", true, true);
        row("bool empty", "glow", "", true, true);
        // The default here is false, so this row proves that garbage falls back to the key's own
        // default and not simply to true.
        row("bool default false stays false", "hudPercentage", "banana", false, true);
        row("bool of another type", "glow", QVariant::fromValue(UnreadValue{"@Variant(\\0)"}), true, true);
        row("launched before", "hasLaunchedBefore", true, true, false);
        row("launched before garbage", "hasLaunchedBefore", "often", false, true);
        row("openDelay as text", "openDelay", "0.3", 0.3, false);
        // Both ends of the range count as valid: 0 here and 0.4 in the next row, while -1 and 2
        // below fall back to 0.12.
        row("openDelay zero", "openDelay", 0, 0.0, false);
        row("openDelay longest", "openDelay", "0.4", 0.4, false);
        row("openDelay garbage", "openDelay", "soon", 0.12, true);
        // The whole text must be a number; a leading "0.3" is not picked out of "0.3s".
        row("openDelay with a unit", "openDelay", "0.3s", 0.12, true);
        row("openDelay negative", "openDelay", -1, 0.12, true);
        row("openDelay too long", "openDelay", "2", 0.12, true);
        // NaN compares false with any bound, so a check that only asks "too small or too large?"
        // would let it through.
        row("openDelay not a number", "openDelay", "nan", 0.12, true);
        row("openDelay infinite", "openDelay", "inf", 0.12, true);
        row("openDelay as bool", "openDelay", true, 0.12, true);
        row("handle off", "showHandle", false, false, false);
    }
    void storedValuesLoad() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, expected);
        QFETCH(bool, invalid);
        MemoryStore store;
        // Put straight into the map, past setValue, so that the write counters stay empty and any
        // later entry must come from Prefs.
        store.values.insert(key, stored);
        // Has to exist before Prefs, whose constructor is where the warnings are given.
        WarningLog log;
        Prefs prefs(store);
        // Looked up by name, so each key in the table must also be the name of a Qt property of
        // Prefs.
        QCOMPARE(prefs.property(key.toLatin1()), expected);
        QCOMPARE(store.values.value(key), stored); // reading never changes what is stored
        QVERIFY(store.writes.isEmpty() && store.removals.isEmpty());
        if (invalid) {
            QCOMPARE(log.lines.size(), 1);
            // For showActivity stored as "fa" the line must begin "velmora: the setting
            // showActivity=fa ". The closing space makes sure that the value ends there.
            QVERIFY2(log.lines[0].startsWith("velmora: the setting " + key + "=" + stored::describe(stored) + " "),
                     qPrintable(log.lines[0]));
        } else {
            QCOMPARE(log.lines, QStringList());
        }
    }

    // The hand-set housing width: a finite positive number of points, or none.
    void notchWidth() {
        // 1e300 is finite and positive yet reads as none, so there is an upper limit as well.
        const std::vector<std::pair<QVariant, std::optional<double>>> cases{
            {190, 190.0},           {"184.5", 184.5},      {-5, std::nullopt},    {0, std::nullopt},
            {"wide", std::nullopt}, {"nan", std::nullopt}, {1e300, std::nullopt},
        };
        for (const auto& [stored, expected] : cases) {
            MemoryStore store;
            store.values.insert("notchWidth", stored);
            WarningLog log;
            QCOMPARE(Prefs(store).notchWidth(), expected);
            // A refused width is named exactly once, an accepted one not at all.
            QCOMPARE(log.count("notchWidth"), expected ? 0 : 1);
        }
    }

    // A settings file that was there but could not be read: the session runs on the defaults,
    // but it is no first launch.
    void unreadableFileIsNoFirstLaunch() {
        // Returns nothing for every key, like an empty store, and differs only in
        // foundUnreadableFile(). With a fresh MemoryStore hasLaunchedBefore is false, so the true
        // below comes from that flag alone.
        struct Unreadable final : KeyValueStore {
            QVariant value(const QString&) const override { return {}; }
            void setValue(const QString&, const QVariant&) override {}
            void remove(const QString&) override {}
            bool foundUnreadableFile() const override { return true; }
        } store;
        Prefs prefs(store);
        QCOMPARE(prefs.hasLaunchedBefore(), true);
        QCOMPARE(prefs.glow(), true);
    }

    // A setter writes to the store on every call, but its signal fires only when the new value
    // differs from the one held.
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
        // The choice goes into the store as its plain name, not as the enum type.
        QCOMPARE(store.values.value("display").typeId(), int(QMetaType::QString));
        // The same choice again: the write count goes to 2 while the signal count stays at 1.
        prefs.setDisplay(DisplayChoice::all);
        QCOMPARE(display.count(), 1);
        QCOMPARE(store.writes.value("display"), 2);

        prefs.setAccent(AccentChoice::teal);
        QCOMPARE(store.values.value("accent"), QVariant(QStringLiteral("teal")));

        // 0.12 is already the default, so setting it tells nobody.
        prefs.setOpenDelay(0.12);
        QCOMPARE(delay.count(), 0);
        prefs.setOpenDelay(std::nan(""));
        prefs.setOpenDelay(std::nan("")); // NaN never equals itself: both count as changes
        QCOMPARE(delay.count(), 2);
    }

    // Values are loaded once, at construction. A later change made directly in the store does not
    // reach the getters of a running Prefs.
    void outsideWritesAreNotSeenWhileRunning() {
        MemoryStore store;
        Prefs prefs(store);
        store.values.insert("glow", false);
        QCOMPARE(prefs.glow(), true);
    }

    void accentTitlesAndColours() {
        QCOMPARE(title(AccentChoice::white), QStringLiteral("White"));
        QCOMPARE(title(AccentChoice::teal), QStringLiteral("Teal"));
        // QColor keeps 16 bits per channel, so 0.94 comes back as 61603/65535, about 0.9400015.
        // QCOMPARE allows for that small difference between floats.
        QCOMPARE(color(AccentChoice::white).redF(), 0.94f);
        QCOMPARE(color(AccentChoice::blue), QColor::fromRgbF(0.35f, 0.62f, 1.0f));
        QCOMPARE(int(allAccentChoices.size()), 9);
        // Every choice must come back from its own raw name; two choices sharing a name would fail
        // here, since one would be read as the other.
        for (auto c : allAccentChoices) QCOMPARE(accentChoiceFromRaw(rawValue(c)), std::optional(c));
        QVERIFY(!displayChoiceFromRaw("builtin"));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(PrefsTest)
#include "PrefsTest.moc"
