/*
 * Checks how SystemHUD answers volume and brightness keys and outside volume changes with a level
 * display, using fakes for the hardware and the key source. A press goes through handlePress to
 * the audio or brightness fake and, unless that fails, on to the show callback, which records it
 * in shown; a false return lets the key pass. Outside changes enter through fireDevice. A
 * preference turns the replacement on or off, and the tests call update() after changing it.
 * Retries and quiet periods run on ManualMainQueue, so the tests move time with advance().
 */
#include "hud/SystemHUD.h"

#include "prefs/Prefs.h"

#include "HudFakes.h"
#include "ManualMainQueue.h"
#include "MemoryStore.h"

#include <QSignalSpy>
#include <QTest>

#include <tuple>
#include <vector>

using namespace velmora;
using velmora::test::FakeAudioHardware;
using velmora::test::FakeBrightnessControl;
using velmora::test::FakeMediaKeySource;
using velmora::test::ManualMainQueue;
using velmora::test::MemoryStore;
using Key = MediaKeyTap::Key;
using Press = MediaKeyTap::Press;
using Shown = std::tuple<HUDKind, double, bool>;

namespace {

constexpr AudioHardware::DeviceId speakers = 3;
constexpr quint32 panel = 42;

// hud is declared last, so it is destroyed before the queue, the preferences and the members its
// lambdas use. keys, audio and brightness point to objects whose ownership moves into hud, so they
// must not be used after hud.reset().
struct Fixture {
    ManualMainQueue queue;
    MemoryStore store;
    Prefs prefs{store};
    FakeMediaKeySource* keys;
    FakeAudioHardware* audio;
    FakeBrightnessControl* brightness;
    std::optional<quint32> builtIn = panel;
    std::vector<Shown> shown;
    std::unique_ptr<SystemHUD> hud;

    explicit Fixture(float volume = 0.5f, bool muted = false,
                     SystemHUD::KeyRoute route = SystemHUD::KeyRoute::grabs) {
        SystemHUD::Backends backends{std::make_unique<FakeMediaKeySource>(),
                                     std::make_unique<FakeAudioHardware>(),
                                     std::make_unique<FakeBrightnessControl>(), route};
        // Taken before backends is moved away. Moving a unique_ptr leaves the object where it is,
        // so the pointers stay valid under the new owner.
        keys = static_cast<FakeMediaKeySource*>(backends.keys.get());
        audio = static_cast<FakeAudioHardware*>(backends.audio.get());
        brightness = static_cast<FakeBrightnessControl*>(backends.brightness.get());
        // The device is in place before SystemHUD is built, so whatever its constructor reads or
        // listens to already exists.
        audio->devices[speakers] = {volume, muted};
        audio->defaultDevice = speakers;
        hud = std::make_unique<SystemHUD>(
            queue, prefs, std::move(backends),
            [this](HUDKind kind, double level, bool m) { shown.emplace_back(kind, level, m); },
            [this] { return builtIn; });
    }
    bool press(Key key, bool fine = false) { return hud->handlePress(Press{key, fine}); }
};

} // namespace

class SystemHUDTest : public QObject {
    Q_OBJECT
private slots:
    void steppedLevel_data() {
        QTest::addColumn<float>("current");
        QTest::addColumn<float>("step");
        QTest::addColumn<int>("direction");
        QTest::addColumn<float>("expected");
        // The level snaps to the nearest multiple of the step and then moves: 0.53 / 0.0625 is
        // 8.48, which snaps to 8; up gives 9 * 0.0625 = 0.5625, and down in the next row 7 *
        // 0.0625 = 0.4375.
        QTest::newRow("0.53 up snaps then steps") << 0.53f << SystemHUD::coarseStep << 1 << 0.5625f;
        QTest::newRow("0.53 down") << 0.53f << SystemHUD::coarseStep << -1 << 0.4375f;
        QTest::newRow("0.97 up clamps") << 0.97f << SystemHUD::coarseStep << 1 << 1.0f;
        QTest::newRow("0 down clamps") << 0.0f << SystemHUD::coarseStep << -1 << 0.0f;
        QTest::newRow("on the grid moves one step") << 0.5f << SystemHUD::coarseStep << 1 << 0.5625f;
        QTest::newRow("fine from 0.5") << 0.5f << SystemHUD::fineStep << 1 << 0.515625f;
        // 0.03125 is half a step, which becomes 1 and then 2, so 0.125. Rounding halves to even
        // would give 0 and then 0.0625.
        QTest::newRow("half a step rounds away from zero")
            << 0.03125f << SystemHUD::coarseStep << 1 << 0.125f;
        // 1.5 steps become 2 even on the way down, then 1, so 0.0625; rounding in the direction of
        // travel would end at 0.
        QTest::newRow("half a step, down") << 0.09375f << SystemHUD::coarseStep << -1 << 0.0625f;
    }
    void steppedLevel() {
        QFETCH(float, current);
        QFETCH(float, step);
        QFETCH(int, direction);
        QFETCH(float, expected);
        QCOMPARE(SystemHUD::steppedLevel(current, step, direction), expected);
    }

    void volumeKeys_data() {
        QTest::addColumn<float>("volume");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<Key>("key");
        QTest::addColumn<bool>("fine");
        QTest::addColumn<float>("newVolume");
        QTest::addColumn<bool>("newMuted");
        QTest::newRow("up from 0.53") << 0.53f << false << Key::volumeUp << false << 0.5625f << false;
        QTest::newRow("fine up from 0.5") << 0.5f << false << Key::volumeUp << true << 0.515625f << false;
        QTest::newRow("down unmutes") << 0.5f << true << Key::volumeDown << false << 0.4375f << false;
        QTest::newRow("down at 0 still unmutes") << 0.0f << true << Key::volumeDown << false << 0.0f << false;
        // fine is set to show that it changes nothing for mute, and 0.53 stays off the grid: the
        // mute key does not touch the volume.
        QTest::newRow("mute") << 0.53f << false << Key::mute << true << 0.53f << true;
        QTest::newRow("unmute") << 0.53f << true << Key::mute << false << 0.53f << false;
    }
    void volumeKeys() {
        QFETCH(float, volume);
        QFETCH(bool, muted);
        QFETCH(Key, key);
        QFETCH(bool, fine);
        QFETCH(float, newVolume);
        QFETCH(bool, newMuted);
        Fixture f(volume, muted);
        QVERIFY(f.press(key, fine));
        QCOMPARE(f.audio->devices[speakers].volume, newVolume);
        QCOMPARE(f.audio->devices[speakers].muted, newMuted);
        // Exactly one display, with the state after the key. The doubles in the tuples are
        // compared exactly, so the float has to be widened: double(0.53f) is not 0.53.
        QCOMPARE(f.shown, (std::vector<Shown>{{HUDKind::volume, double(newVolume), newMuted}}));
    }

    void volumeKeysPassWhenTheVolumeCannotBeSet() {
        for (auto breakIt : std::vector<std::function<void(FakeAudioHardware&)>>{
                 [](FakeAudioHardware& a) { a.devices[speakers].settable = false; },
                 [](FakeAudioHardware& a) { a.devices[speakers].hasVolume = false; },
                 [](FakeAudioHardware& a) { a.devices.clear(); }, // the sink vanished
             }) {
            // Starts muted, so that a volume key that unmuted before finding the volume out of
            // reach would show up in muteWrites.
            Fixture f(0.5f, true);
            breakIt(*f.audio);
            for (Key key : {Key::volumeUp, Key::volumeDown, Key::mute})
                QVERIFY(!f.press(key));
            QVERIFY(f.audio->volumeWrites.empty());
            QVERIFY(f.audio->muteWrites.empty());
            QVERIFY(f.shown.empty());
        }
    }

    void muteKeyOnADeviceWithoutMuteShowsTheLevel() {
        Fixture f(0.25f);
        f.audio->devices[speakers].hasMute = false;
        QVERIFY(f.press(Key::mute));
        QVERIFY(f.audio->muteWrites.empty());
        QCOMPARE(f.shown, (std::vector<Shown>{{HUDKind::volume, 0.25, false}}));
    }

    void brightnessKeys() {
        Fixture f;
        f.brightness->level = 1.0f;
        QVERIFY(f.press(Key::brightnessUp)); // already full: handled, and shown
        QVERIFY(f.press(Key::brightnessDown, true));
        // A press at the top still writes: 1.0 is step 16, which goes to 17 and is clamped to 1.0.
        // The fine press then goes from 64/64 to 63/64 = 0.984375.
        QCOMPARE(f.brightness->writes,
                 (std::vector<std::pair<quint32, float>>{{panel, 1.0f}, {panel, 0.984375f}}));
        QCOMPARE(f.shown, (std::vector<Shown>{{HUDKind::brightness, 1.0, false},
                                              {HUDKind::brightness, 0.984375, false}}));
    }

    void brightnessKeysPassOnFailure() {
        Fixture noScreen;
        noScreen.builtIn.reset();
        QVERIFY(!noScreen.press(Key::brightnessUp));
        QCOMPARE(noScreen.brightness->reads, 0);

        Fixture unreadable;
        unreadable.brightness->level.reset();
        QVERIFY(!unreadable.press(Key::brightnessUp));
        QVERIFY(unreadable.brightness->writes.empty()); // no write after a failed read

        Fixture refused;
        // Reading works here and only the write is refused, so the display has to depend on the
        // result of the write.
        refused.brightness->writable = false;
        QVERIFY(!refused.press(Key::brightnessDown));

        Fixture junk; // a backend's fraction outside 0…1 is no level
        junk.brightness->level = 7.0f;
        QVERIFY(!junk.press(Key::brightnessDown));

        for (Fixture* f : {&noScreen, &unreadable, &refused, &junk})
            QVERIFY(f->shown.empty());
    }

    void outsideChangesShowOnlyWhileReplacing() {
        Fixture f(0.3f);
        f.hud->start();
        // The queue has not advanced since construction, so the first device starts without a
        // quiet window; the one tested further down follows a change of the default output.
        f.audio->devices[speakers].volume = 0.7f;
        f.audio->fireDevice(speakers);
        QCOMPARE(f.shown, (std::vector<Shown>{{HUDKind::volume, double(0.7f), false}}));

        f.prefs.setReplaceHUD(false);
        f.hud->update();
        f.audio->fireDevice(speakers);
        QCOMPARE(f.shown.size(), size_t(1));
    }

    // One level display at a time: while a desktop's handler answers the volume keys (it holds the
    // X grab, or some of our keys) its own display shows the volume's changes, not the notch.
    // Where no handler exists (no portal: the compositor's bindings run the commands) and once
    // the keys are ours, the notch shows them.
    void outsideChangesShowOnlyWhereNoOtherDisplayDoes_data() {
        QTest::addColumn<int>("route");
        QTest::addColumn<bool>("creatable");
        QTest::addColumn<std::vector<quint32>>("missing");
        QTest::addColumn<bool>("shows");
        QTest::addColumn<int>("notice");
        using R = SystemHUD::KeyRoute;
        QTest::newRow("grabs, ours") << int(R::grabs) << true << std::vector<quint32>{} << true
                                     << int(KeysNotice::none);
        QTest::newRow("grabs, all held elsewhere")
            << int(R::grabs) << false << std::vector<quint32>{} << false << int(KeysNotice::heldElsewhere);
        // Code 7 is mute. One missing volume key is enough to silence the notch, whereas codes 2
        // and 3 in the next row are the brightness keys and leave the volume display to it.
        QTest::newRow("grabs, mute held elsewhere")
            << int(R::grabs) << true << std::vector<quint32>{7} << false << int(KeysNotice::partlyHeld);
        QTest::newRow("grabs, only brightness held elsewhere")
            << int(R::grabs) << true << std::vector<quint32>{2, 3} << true << int(KeysNotice::partlyHeld);
        QTest::newRow("portal, confirmed")
            << int(R::portal) << true << std::vector<quint32>{} << true << int(KeysNotice::none);
        // All five keys are missing until the user agrees, but the source itself can be created,
        // which sets this row apart from the last one.
        QTest::newRow("portal, waiting for the user")
            << int(R::portal) << true << std::vector<quint32>{0, 1, 7, 2, 3} << false
            << int(KeysNotice::awaitingConfirmation);
        // Creation fails as in "grabs, all held elsewhere", but on the portal route that means no
        // handler exists, so the notch shows the level.
        QTest::newRow("no portal: bindings to the commands")
            << int(R::portal) << false << std::vector<quint32>{} << true << int(KeysNotice::bindCommands);
    }
    void outsideChangesShowOnlyWhereNoOtherDisplayDoes() {
        QFETCH(int, route);
        QFETCH(bool, creatable);
        QFETCH(std::vector<quint32>, missing);
        QFETCH(bool, shows);
        QFETCH(int, notice);
        Fixture f(0.3f, false, SystemHUD::KeyRoute(route));
        f.keys->creatable = creatable;
        f.keys->missing = missing;
        f.hud->start();
        QCOMPARE(int(f.hud->keysNotice()), notice);
        QCOMPARE(f.hud->desktopShowsLevels(), !shows);
        f.audio->devices[speakers].volume = 0.7f;
        f.audio->fireDevice(speakers);
        QCOMPARE(f.shown.size(), size_t(shows ? 1 : 0));
    }

    // One held combination does not block the others: the keys that came are ours at once, the
    // held one is named and tried again every 2 seconds (grabs only: the portal says by itself).
    void keysHeldElsewhereAreNamedAndRetried() {
        Fixture f;
        f.keys->missing = {7, 3};
        f.keys->freedOnRetry = {7};
        f.hud->start();
        QVERIFY(f.keys->installed());
        // Waiting concerns the tap as a whole. It is installed here, so the keys it lacks are
        // reported by missingKeyNames() instead.
        QVERIFY(!f.hud->isWaitingForKeys());
        QCOMPARE(f.hud->missingKeyNames(), (QStringList{"Mute", "Brightness down"}));
        QCOMPARE(f.queue.nextDue(), 2.0);
        f.queue.advance(2.0);
        QCOMPARE(f.keys->retries, 1);
        QCOMPARE(f.hud->missingKeyNames(), QStringList{"Brightness down"});
        f.hud->update(); // "Retry" tries at once
        QCOMPARE(f.keys->retries, 2);
        f.keys->freedOnRetry = {3};
        f.queue.advance(2.0);
        QVERIFY(f.hud->missingKeyNames().isEmpty());
        QCOMPARE(f.hud->keysNotice(), KeysNotice::none);
        QCOMPARE(f.queue.pendingTimers(), 0); // nothing left to try
    }

    void quietWindowAfterTheDefaultOutputChanges() {
        ManualMainQueue queue;
        FakeAudioHardware audio;
        audio.devices[1] = {0.2f, false};
        audio.devices[2] = {0.8f, true};
        audio.defaultDevice = 1;
        VolumeController volume(queue, audio);
        std::vector<std::pair<float, bool>> changes;
        volume.onChange = [&](float v, bool m) { changes.emplace_back(v, m); };
        QCOMPARE(audio.listenerCount(1), 1);

        queue.advance(5);
        // The switch happens at 5 s; the change at 5.3 s is dropped and the one at 5.7 s gets
        // through, so the quiet window ends somewhere in between.
        audio.switchDefault(2);
        QVERIFY(changes.empty()); // the switch itself reports nothing
        QCOMPARE(audio.listenerCount(1), 0);
        QCOMPARE(audio.listenerCount(2), 1);
        QCOMPARE(audio.unmatchedRemovals, 0);
        audio.fireDevice(1); // the old device is no longer heard
        queue.advance(0.3);
        audio.fireDevice(2);
        QVERIFY(changes.empty());
        queue.advance(0.4);
        audio.fireDevice(2);
        QCOMPARE(changes, (std::vector<std::pair<float, bool>>{{0.8f, true}}));

        // The same device again: listened to anew, and quiet again.
        audio.switchDefault(2);
        // One, not two: the old listener has to go when the new one comes, or a single change
        // could be reported twice.
        QCOMPARE(audio.listenerCount(2), 1);
        audio.fireDevice(2);
        QCOMPARE(changes.size(), size_t(1));

        // No default at all: nothing is heard and nothing can be set.
        audio.switchDefault(0);
        QVERIFY(!volume.canSetVolume());
        QCOMPARE(volume.volume(), 0.0f);
        QCOMPARE(audio.listenerCount(2), 0);
    }

    void keysAreRetriedEveryTwoSecondsWhileHeldElsewhere() {
        Fixture f;
        QSignalSpy waiting(f.hud.get(), &SystemHUD::isWaitingForKeysChanged);
        f.keys->creatable = false; // another program holds the keys
        f.hud->start();
        QVERIFY(f.hud->isWaitingForKeys());
        QCOMPARE(f.hud->keysNotice(), KeysNotice::heldElsewhere);
        QCOMPARE(waiting.count(), 1);
        QCOMPARE(f.queue.pendingTimers(), 1);
        QCOMPARE(f.queue.nextDue(), 2.0);

        f.queue.advance(2.0);
        // One attempt came from start() and one from the tick at 2 s. The next is due at 4 s, so
        // at 3.9 s the keys are not installed yet although they are free.
        QCOMPARE(f.keys->creations, 2);
        QVERIFY(f.hud->isWaitingForKeys());
        f.keys->creatable = true;
        f.queue.advance(1.9);
        QVERIFY(!f.keys->installed());
        f.queue.advance(0.1);
        QVERIFY(f.keys->installed());
        QVERIFY(!f.hud->isWaitingForKeys());
        QCOMPARE(f.hud->keysNotice(), KeysNotice::none);
        QCOMPARE(f.queue.pendingTimers(), 0);
        // The installed tap reaches the coordinator.
        QVERIFY(f.keys->callback(MediaKeySource::systemDefined, SystemDefinedEvent{14, 8, 0x0A00, 0}));
        // 0x0A00 is key code 0 in the down state, a volume up, so it is displayed like a direct
        // press.
        QCOMPARE(f.shown.size(), size_t(1));
    }

    void untrustedTicksTryNothing() {
        Fixture f;
        f.keys->trusted = false;
        f.hud->start();
        QVERIFY(f.hud->isWaitingForKeys());
        // Ten seconds cover five ticks, and each finds trust missing and stops before creating.
        // The polling itself has to go on, since it is a later tick that installs the tap once
        // trust is given.
        f.queue.advance(10);
        QCOMPARE(f.keys->creations, 0);
        f.keys->trusted = true;
        f.queue.advance(2);
        QVERIFY(f.keys->installed());
        QVERIFY(!f.hud->isWaitingForKeys());
    }

    void updateFollowsThePreference() {
        Fixture f;
        QSignalSpy waiting(f.hud.get(), &SystemHUD::isWaitingForKeysChanged);
        f.hud->start();
        QVERIFY(f.keys->installed()); // active
        QVERIFY(!f.hud->isWaitingForKeys());

        f.prefs.setReplaceHUD(false);
        f.hud->update(); // active → off
        QVERIFY(!f.keys->installed());
        QCOMPARE(f.keys->destroys, 1);

        f.keys->creatable = false;
        f.prefs.setReplaceHUD(true);
        f.hud->update(); // off → waiting
        QVERIFY(f.hud->isWaitingForKeys());
        // update() tries again at once while waiting but must not add a second timer, or the
        // attempts would pile up.
        f.hud->update(); // still waiting: one timer
        QCOMPARE(f.queue.pendingTimers(), 1);

        f.prefs.setReplaceHUD(false);
        f.hud->update(); // waiting → off
        QVERIFY(!f.hud->isWaitingForKeys());
        QCOMPARE(f.queue.pendingTimers(), 0);
        f.queue.advance(4);
        // Three attempts: the first start, the switch back on and the repeated update(). The 4
        // seconds after switching off add none.
        QCOMPARE(f.keys->creations, 3);

        f.prefs.setReplaceHUD(true);
        f.hud->update(); // polling starts again
        QVERIFY(f.hud->isWaitingForKeys());
        // Waiting went on, off and on again; the first start got the keys at once and sent no
        // signal.
        QCOMPARE(waiting.count(), 3);
    }

    void callbacksDoNothingOnceTheCoordinatorIsGone() {
        Fixture f;
        f.hud->start();
        auto& volume = f.hud->volume();
        // Copied out, because volume is a dangling reference after reset(). The copies must notice
        // that the hud is gone: the handler returns false, so the key passes, and neither call
        // shows a level.
        const auto onChange = volume.onChange;
        const auto handler = f.hud->keys().handler;
        f.hud.reset();
        QVERIFY(!handler(Press{Key::volumeUp, false}));
        onChange(0.5f, false);
        QVERIFY(f.shown.empty());
    }
};

QTEST_GUILESS_MAIN(SystemHUDTest)
#include "SystemHUDTest.moc"
