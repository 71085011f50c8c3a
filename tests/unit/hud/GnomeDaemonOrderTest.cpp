// GNOME's settings daemon keeps one grab for a key and its -static twin and reads the twin only
// when the plain key changes. The take-over and the give-back must therefore write each twin before
// its plain key and always change the plain key, or the daemon keeps (or never takes back) the
// twin's accelerator: the fault behind "Failed to grab accelerator ... velmora-volume-up".
#include "hud/GnomeKeys.h"

#include "MemoryStore.h"

#include <QTest>

#include <map>
#include <vector>

using namespace velmora;

namespace {

// GSettings in memory, with every write in order.
class RecordingSettings final : public GSettingsAccess {
public:
    std::map<QString, QString> defaults; // by key of the media-keys schema
    std::map<QString, QString> user;     // by path + key
    std::vector<QString> writes;         // keys written (set or reset), in order

    bool hasKey(const QString& schema, const QString& key) override {
        return schema == GnomeKeys::schema && (defaults.count(key) || key == "custom-keybindings");
    }
    std::optional<QString> userValue(const QString&, const QString& path, const QString& key) override {
        const auto it = user.find(path + key);
        return it == user.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    std::optional<QString> defaultValue(const QString&, const QString&, const QString& key) override {
        return defaults.count(key) ? defaults[key] : QString("@as []");
    }
    std::optional<QString> value(const QString& schema, const QString& path, const QString& key) override {
        return userValue(schema, path, key).value_or(*defaultValue(schema, path, key));
    }
    bool setValue(const QString&, const QString& path, const QString& key, const QString& text) override {
        user[path + key] = text == "@as []" ? "[]" : text; // as GIO prints it back
        if (path.isEmpty()) writes.push_back(key);
        return true;
    }
    void reset(const QString&, const QString& path, const QString& key) override {
        user.erase(path + key);
        if (path.isEmpty()) writes.push_back(key);
    }
    void sync() override {}
};

} // namespace

class GnomeDaemonOrderTest : public QObject {
    Q_OBJECT

    // GNOME 43's defaults: plain keys bind nothing, their twins the keys.
    static void gnome43(RecordingSettings& settings) {
        for (const QString& key : GnomeKeys::takenKeys())
            settings.defaults[key] = key.endsWith("-static") ? "['XF86AudioRaiseVolume']" : "['']";
    }

    // Every twin is written before the last write of its plain key, and every plain key is written.
    static void checkOrder(const std::vector<QString>& from) {
        for (const QString& key : GnomeKeys::takenKeys()) {
            if (!key.endsWith("-static")) continue;
            const QString plain = key.chopped(7);
            const int twin = [&] {
                for (size_t i = 0; i < from.size(); ++i)
                    if (from[i] == key) return int(i);
                return -1;
            }();
            int plainAfter = -1;
            for (size_t i = 0; i < from.size(); ++i)
                if (from[i] == plain) plainAfter = int(i);
            QVERIFY2(plainAfter >= 0, qPrintable(plain + " not written"));
            QVERIFY2(twin < plainAfter, qPrintable(key + " written after " + plain));
        }
    }

private slots:
    void takeOverAndGiveBackLetTheDaemonReadBothTwins() {
        RecordingSettings settings;
        gnome43(settings);
        // A plain key that already binds nothing as an empty list: its value would not change.
        settings.user["volume-down"] = "[]";
        settings.user["volume-up"] = "['<Super>F12']";
        test::MemoryStore store;
        GnomeKeys gnome(settings, store, "velmora");

        QVERIFY(gnome.releaseKeys());
        checkOrder(settings.writes);
        QVERIFY(!gnome.holdsKeys());
        QVERIFY(gnome.addShortcuts());

        settings.writes.clear();
        gnome.giveBack();
        checkOrder(settings.writes);
        QCOMPARE(settings.user["volume-down"], QString("[]"));
        QCOMPARE(settings.user["volume-up"], QString("['<Super>F12']"));
        QVERIFY(!settings.user.count("volume-up-static")); // its default again, not a copy of it
        QVERIFY(gnome.holdsKeys());
    }
};

QTEST_GUILESS_MAIN(GnomeDaemonOrderTest)
#include "GnomeDaemonOrderTest.moc"
