// GNOME's media keys moved to Velmora and back, on GIO's keyfile backend under a private
// XDG_CONFIG_HOME with GNOME's installed schema: values the user had changed and values at their
// defaults come back exactly, a take-over cut short is undone at start, and nothing is written
// before the user asks.
#include "hud/GnomeKeys.h"
#include "hud/SystemHUD.h"
#include "platform/linux/desktop/GioSettings.h"
#include "prefs/Prefs.h"

#include "HudFakes.h"
#include "ManualMainQueue.h"
#include "MemoryStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

const QString mediaKeys = GnomeKeys::schema;
const QString custom = GnomeKeys::customSchema;
const QString userCustom = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/";
const QString ourFirst = QString(GnomeKeys::customPrefix) + "velmora-1/";

} // namespace

class GnomeKeysTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    GioSettings m_gio;

    QString keyfile() const { return m_config.filePath("glib-2.0/settings/keyfile"); }

    // The desktop as a user left it: one key rebound, one custom shortcut of their own.
    void userDesktop() {
        // GIO keeps the keyfile in memory: start over through it, not by removing the file.
        for (const QString& key : GnomeKeys::takenKeys())
            m_gio.reset(mediaKeys, {}, key);
        for (const char* key : {"name", "command", "binding"}) {
            m_gio.reset(custom, userCustom, key);
            for (int i = 1; i <= 40; ++i)
                m_gio.reset(custom, QString(GnomeKeys::customPrefix) + QString("velmora-%1/").arg(i), key);
        }
        QVERIFY(m_gio.setValue(mediaKeys, {}, "volume-up", "['<Super>F12']"));
        QVERIFY(m_gio.setValue(mediaKeys, {}, "custom-keybindings", QString("['%1']").arg(userCustom)));
        QVERIFY(m_gio.setValue(custom, userCustom, "name", "'Terminal'"));
        QVERIFY(m_gio.setValue(custom, userCustom, "binding", "'<Super>t'"));
        m_gio.sync();
    }

    // Every value the user set, and which keys hold their defaults, of the keys that take part.
    QMap<QString, QString> snapshot() {
        QMap<QString, QString> values;
        for (const QString& key : GnomeKeys::takenKeys())
            values[key] = m_gio.userValue(mediaKeys, {}, key).value_or("<default>");
        values["custom-keybindings"] =
            m_gio.userValue(mediaKeys, {}, "custom-keybindings").value_or("<default>");
        for (const char* key : {"name", "command", "binding"}) {
            values[QString("ours/") + key] = m_gio.userValue(custom, ourFirst, key).value_or("<default>");
            values[QString("user/") + key] = m_gio.userValue(custom, userCustom, key).value_or("<default>");
        }
        return values;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_config.isValid());
        // Before GIO's first use: every write lands in the private keyfile.
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        if (!m_gio.hasKey(mediaKeys, "volume-up-static"))
            QSKIP("GNOME's media-key schema is not installed (gnome-settings-daemon-common)");
    }

    void takeOverAndGiveBackExactly() {
        userDesktop();
        const QMap<QString, QString> before = snapshot();
        test::MemoryStore store;
        GnomeKeys gnome(m_gio, store, "/opt/my apps/velmora");
        QVERIFY(gnome.isAvailable());
        QVERIFY(gnome.holdsKeys());

        QVERIFY(gnome.releaseKeys());
        QVERIFY(!gnome.holdsKeys());
        QVERIFY(!gnome.isTakenOver());
        QVERIFY(gnome.addShortcuts());
        QVERIFY(gnome.isTakenOver());
        QVERIFY(!gnome.holdsKeys());
        const QString list = m_gio.value(mediaKeys, {}, "custom-keybindings").value_or("");
        QVERIFY2(list.contains(userCustom) && list.contains(ourFirst), qPrintable(list));
        QCOMPARE(m_gio.value(custom, ourFirst, "command").value_or(""),
                 QString("\"'/opt/my apps/velmora' --volume up\""));

        // Every accelerator GNOME's volume and brightness keys held runs the command of its key:
        // the user's own, the -static defaults (Ctrl too), quiet (Alt) as plain steps, precise
        // (Shift) as quarter steps; Shift+Alt takes quarter steps as with Velmora's own grabs.
        QMap<QString, QString> bound;
        for (const QString& path : list.split(", ")) {
            const QString p = QString(path).remove('[').remove(']').remove('\'');
            if (!p.contains("/velmora-")) continue;
            const QString command = m_gio.value(custom, p, "command").value_or("");
            bound[m_gio.value(custom, p, "binding").value_or("").remove('\'')] =
                command.mid(command.indexOf("' ") + 2).remove('"');
        }
        const QMap<QString, QString> expected{
            {"<Super>F12", "--volume up"},
            {"XF86AudioRaiseVolume", "--volume up"},
            {"<Ctrl>XF86AudioRaiseVolume", "--volume up"},
            {"<Alt>XF86AudioRaiseVolume", "--volume up"},
            {"<Shift>XF86AudioRaiseVolume", "--volume up --fine"},
            {"<Shift><Alt>XF86AudioRaiseVolume", "--volume up --fine"},
            {"<Alt>XF86AudioLowerVolume", "--volume down"},
            {"<Ctrl><Shift>XF86AudioLowerVolume", "--volume down --fine"},
            {"XF86AudioMute", "--volume mute"},
            {"<Alt>XF86AudioMute", "--volume mute"},
            {"XF86MonBrightnessUp", "--brightness up"},
            {"<Shift><Alt>XF86MonBrightnessDown", "--brightness down --fine"},
        };
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(bound.value(it.key()) == it.value(),
                     qPrintable(it.key() + " runs \"" + bound.value(it.key()) + "\""));

        // GNOME's bindings came back meanwhile (its settings panel): taking over again keeps the
        // values saved the first time.
        QVERIFY(m_gio.setValue(mediaKeys, {}, "volume-up", "['<Super>F11']"));
        QVERIFY(gnome.holdsKeys());
        QVERIFY(gnome.releaseKeys());
        QVERIFY(gnome.addShortcuts());
        QVERIFY(!gnome.holdsKeys());
        // Bound anew: <Super>F11 in place of <Super>F12, the first take-over's shortcuts gone.
        QCOMPARE(m_gio.value(mediaKeys, {}, "custom-keybindings").value_or("").count("/velmora-"),
                 qsizetype(bound.size()));
        QCOMPARE(m_gio.value(custom, ourFirst, "binding").value_or(""), QString("'<Super>F11'"));

        gnome.giveBack();
        QVERIFY(!gnome.isTakenOver());
        QCOMPARE(snapshot(), before);
        QVERIFY(gnome.holdsKeys());
    }

    // Velmora killed after saving and emptying, before the shortcuts: the next start puts
    // everything back. Killed before saving anything: GNOME was never touched.
    void anUnfinishedTakeOverIsUndoneAtStart() {
        userDesktop();
        const QMap<QString, QString> before = snapshot();
        test::MemoryStore store;
        {
            GnomeKeys gnome(m_gio, store, "velmora");
            QVERIFY(gnome.releaseKeys());
            QVERIFY(gnome.addShortcuts());
        }
        // What a run cut short leaves: the values saved, the state "saving", GNOME's keys emptied,
        // our shortcuts written but not yet in GNOME's list.
        store.setValue("gnomeKeys/state", "saving");
        QVERIFY(m_gio.setValue(mediaKeys, {}, "custom-keybindings", QString("['%1']").arg(userCustom)));
        m_gio.sync();
        QVERIFY(m_gio.userValue(custom, ourFirst, "binding").has_value());

        GnomeKeys next(m_gio, store, "velmora");
        next.recover();
        QCOMPARE(snapshot(), before);
        QVERIFY(!next.isTakenOver());

        // Cut short between the two steps: undone too.
        QVERIFY(next.releaseKeys());
        GnomeKeys afterRelease(m_gio, store, "velmora");
        afterRelease.recover();
        QCOMPARE(snapshot(), before);

        // A finished take-over is left alone at start.
        QVERIFY(next.releaseKeys());
        QVERIFY(next.addShortcuts());
        GnomeKeys third(m_gio, store, "velmora");
        third.recover();
        QVERIFY(third.isTakenOver());
        third.giveBack();
        QCOMPARE(snapshot(), before);
    }

    // The coordinator on GNOME: no key grab of its own, the row's case while GNOME holds the keys,
    // "Use Velmora", and the switch turned off giving them back. Nothing is written before.
    void theCoordinatorOnGnome() {
        userDesktop();
        const QByteArray before = [&] {
            QFile f(keyfile());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const QMap<QString, QString> values = snapshot();
        test::ManualMainQueue queue;
        test::MemoryStore store;
        Prefs prefs(store);
        SystemHUD::Backends backends{std::make_unique<test::FakeMediaKeySource>(),
                                     std::make_unique<test::FakeAudioHardware>(),
                                     std::make_unique<test::FakeBrightnessControl>(),
                                     SystemHUD::KeyRoute::gnome,
                                     [this](KeyValueStore& saved) -> std::unique_ptr<DesktopKeys> {
                                         return std::make_unique<GnomeKeys>(m_gio, saved, "velmora");
                                     }};
        auto* keys = static_cast<test::FakeMediaKeySource*>(backends.keys.get());
        SystemHUD hud(queue, prefs, std::move(backends), {}, {});
        hud.start();
        QCOMPARE(keys->creations, 0);
        QVERIFY(!hud.isWaitingForKeys());
        QCOMPARE(hud.keysNotice(), KeysNotice::desktopHolds);
        QFile f(keyfile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);

        // GNOME lets go first; its shortcuts for our commands come a second later, once its
        // daemon has ungrabbed the keys they take.
        QVERIFY(hud.takeOverDesktopKeys());
        QCOMPARE(hud.keysNotice(), KeysNotice::none);
        const auto ourShortcuts = [&] {
            return m_gio.value(mediaKeys, {}, "custom-keybindings").value_or("").count("/velmora-");
        };
        QCOMPARE(ourShortcuts(), 0);
        queue.advance(0.9);
        QCOMPARE(ourShortcuts(), 0);
        queue.advance(0.1);
        QVERIFY(ourShortcuts() > 10);

        prefs.setReplaceHUD(false);
        hud.update();
        QCOMPARE(snapshot(), values);
        QCOMPARE(hud.keysNotice(), KeysNotice::none);
        QVERIFY(!hud.takeOverDesktopKeys()); // not while the switch is off
    }

    void anAbsentSchemaIsNoGnome() {
        QVERIFY(!m_gio.hasKey("org.example.NotInstalled", "volume-up"));
        QVERIFY(!m_gio.value("org.example.NotInstalled", {}, "volume-up"));
        QVERIFY(!m_gio.setValue("org.example.NotInstalled", {}, "volume-up", "[]"));
        // A value not of the key's type is refused, not written.
        QVERIFY(!m_gio.setValue(mediaKeys, {}, "volume-up", "42"));
    }
};

QTEST_GUILESS_MAIN(GnomeKeysTest)
#include "GnomeKeysTest.moc"
