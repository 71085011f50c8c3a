/*
 * Checks how MediaKeyTap turns raw system-defined events into key presses and decides which events
 * to swallow. A fake source plays the platform: once start() has installed the tap, the tests call
 * the source's callback and read the returned bool, true meaning swallowed. A key down is offered
 * to the handler, and if the handler accepts it, the key is remembered so that its up is swallowed
 * too. Further tests cover stop(), a start that is refused or fails, and the platform disabling
 * the tap.
 */
#include "hud/MediaKeyTap.h"

#include "HudFakes.h"

#include <QTest>

#include <vector>

using namespace velmora;
using velmora::test::FakeMediaKeySource;
using Key = MediaKeyTap::Key;
using Press = MediaKeyTap::Press;

Q_DECLARE_METATYPE(std::optional<SystemDefinedEvent>)
Q_DECLARE_METATYPE(std::optional<Press>)

namespace {

constexpr quint64 shift = MediaKeySource::shiftFlag;
constexpr quint64 option = MediaKeySource::optionFlag;
constexpr quint64 control = MediaKeySource::controlFlag;

// Packs the key the way the tap reads it: the code from bit 16 up, the state in bits 8 to 15, the
// repeat flag in bit 0. down(7) gives 0x70A00, its auto-repeat 0x70A01 and up(7) 0x70B00.
SystemDefinedEvent keyEvent(qint64 code, quint32 state, quint64 flags = 0, bool repeat = false) {
    return {MediaKeySource::systemDefined, MediaKeySource::auxControlButtons,
            (code << 16) | qint64(state << 8) | (repeat ? 1 : 0), flags};
}
SystemDefinedEvent down(qint64 code, quint64 flags = 0, bool repeat = false) {
    return keyEvent(code, 0x0A, flags, repeat);
}
SystemDefinedEvent up(qint64 code) {
    return keyEvent(code, 0x0B);
}

// source is declared before tap, so it is built first and destroyed last. The handler captures
// this, so a Fixture must not be copied or moved.
struct Fixture {
    FakeMediaKeySource source;
    MediaKeyTap tap{source};
    std::vector<Press> presses;
    bool handled = true;

    Fixture() {
        tap.handler = [this](const Press& p) {
            presses.push_back(p);
            return handled;
        };
        tap.start();
    }
    // Sends an event through the source as the platform would; true when it was swallowed.
    bool send(const SystemDefinedEvent& event) {
        return source.callback(MediaKeySource::systemDefined, event);
    }
};

} // namespace

class MediaKeyTapTest : public QObject {
    Q_OBJECT
private slots:
    void decodesKeyDowns_data() {
        QTest::addColumn<std::optional<SystemDefinedEvent>>("event");
        QTest::addColumn<std::optional<Press>>("press"); // absent: handler not called, event passes
        const auto none = std::optional<Press>();
        QTest::newRow("sound up") << std::optional(down(0)) << std::optional(Press{Key::volumeUp, false});
        QTest::newRow("sound down") << std::optional(down(1)) << std::optional(Press{Key::volumeDown, false});
        QTest::newRow("brightness up")
            << std::optional(down(2)) << std::optional(Press{Key::brightnessUp, false});
        QTest::newRow("brightness down")
            << std::optional(down(3)) << std::optional(Press{Key::brightnessDown, false});
        QTest::newRow("mute") << std::optional(down(7)) << std::optional(Press{Key::mute, false});
        QTest::newRow("auto-repeat") << std::optional(down(0, 0, true))
                                     << std::optional(Press{Key::volumeUp, false});
        QTest::newRow("caps lock code 4") << std::optional(down(4)) << none;
        QTest::newRow("help code 5") << std::optional(down(5)) << none;
        QTest::newRow("power code 6") << std::optional(down(6)) << none;
        QTest::newRow("code 8") << std::optional(down(8)) << none;
        // Bit 24 is set here; a decoder that kept only the low byte of the code would read 0 and
        // report volume up.
        QTest::newRow("code 0x100 (bits above 18)") << std::optional(down(0x100)) << none;
        // The code is 0x10000, which lands on bit 32. The low 32 bits equal those of down(0), so
        // this must still be volume up.
        QTest::newRow("bits above 32 ignored")
            << std::optional(down(0x1'0000'0000LL >> 16)) << std::optional(Press{Key::volumeUp, false});
        // Option takes a key away from the tap unless shift is held with it; shift and option
        // together ask for a fine step.
        QTest::newRow("option alone passes") << std::optional(down(0, option)) << none;
        QTest::newRow("control and option passes") << std::optional(down(0, option | control)) << none;
        QTest::newRow("shift") << std::optional(down(0, shift)) << std::optional(Press{Key::volumeUp, false});
        QTest::newRow("shift and option is fine")
            << std::optional(down(1, shift | option)) << std::optional(Press{Key::volumeDown, true});
        QTest::newRow("control ignored")
            << std::optional(down(7, control)) << std::optional(Press{Key::mute, false});
        // One field of a valid down is changed at a time, so the rejection can only come from that
        // field. The callback is still told systemDefined, so it is the event's own type that is
        // checked.
        auto wrongType = down(0);
        wrongType.type = 10;
        QTest::newRow("not system-defined") << std::optional(wrongType) << none;
        auto wrongSubtype = down(0);
        wrongSubtype.subtype = 7;
        QTest::newRow("other subtype") << std::optional(wrongSubtype) << none;
        QTest::newRow("not convertible") << std::optional<SystemDefinedEvent>() << none;
    }
    void decodesKeyDowns() {
        QFETCH(std::optional<SystemDefinedEvent>, event);
        QFETCH(std::optional<Press>, press);
        Fixture f;
        const bool swallowed = f.source.callback(MediaKeySource::systemDefined, event);
        QCOMPARE(swallowed, press.has_value());
        QCOMPARE(f.presses.size(), press ? size_t(1) : size_t(0));
        if (press) QCOMPARE(f.presses.front(), *press);
        QCOMPARE(f.tap.swallowedDown().size(), press ? size_t(1) : size_t(0));
    }

    // Each repeat calls the handler again, but the key is remembered only once, so a single up
    // clears it.
    void heldKeyRepeatsThenOneUpIsSwallowed() {
        Fixture f;
        QVERIFY(f.send(down(0)));
        QVERIFY(f.send(down(0, 0, true)));
        QVERIFY(f.send(down(0, 0, true)));
        QCOMPARE(f.presses.size(), size_t(3));
        QVERIFY(f.send(up(0)));
        QVERIFY(f.tap.swallowedDown().empty());
        QVERIFY(!f.send(up(0))); // a second up has nothing to match
    }

    void unhandledDownAndItsUpPass() {
        Fixture f;
        // The handler runs but declines, so the down is not remembered; otherwise its up would be
        // swallowed and other programs would see a key that never comes up.
        f.handled = false;
        QVERIFY(!f.send(down(1)));
        QCOMPARE(f.presses.size(), size_t(1));
        QVERIFY(!f.send(up(1)));
        f.tap.handler = nullptr; // no handler: every key passes
        QVERIFY(!f.send(down(1)));
        QCOMPARE(f.presses.size(), size_t(1));
    }

    void upWithoutDownPassesAndUpsNeverCallTheHandler() {
        Fixture f;
        QVERIFY(!f.send(up(2)));
        QVERIFY(f.send(down(2)));
        QVERIFY(!f.send(up(3))); // another key's up
        QVERIFY(f.send(up(2)));
        QCOMPARE(f.presses.size(), size_t(1));
    }

    void stopWhileHeldForgetsTheDown() {
        Fixture f;
        // Copied before stop(), so the late up can still be sent whatever the source does with its
        // own callback.
        const auto callback = f.source.callback;
        QVERIFY(f.send(down(7)));
        f.tap.stop();
        QCOMPARE(f.source.destroys, 1);
        QVERIFY(!f.tap.isInstalled());
        QVERIFY(f.tap.swallowedDown().empty());
        QVERIFY(!callback(MediaKeySource::systemDefined, up(7))); // a late up passes
        f.tap.stop();                                             // harmless when nothing is installed
        QCOMPARE(f.source.destroys, 1);
    }

    void startInstallsOnceAndOnlyWhenTrustedAndCreated() {
        FakeMediaKeySource source;
        MediaKeyTap tap(source);
        source.trusted = false;
        QVERIFY(!tap.start());
        // Trust is checked before creating: no attempt is counted while it is missing.
        QCOMPARE(source.creations, 0);
        source.trusted = true;
        source.creatable = false;
        QVERIFY(!tap.start());
        QVERIFY(!tap.isInstalled());
        source.creatable = true;
        QVERIFY(tap.start());
        QVERIFY(tap.start());
        QCOMPARE(source.creations, 2); // the failed one and the first successful one
        QVERIFY(tap.isInstalled());
    }

    void disabledTapIsEnabledAgainAndTheEventPasses() {
        Fixture f;
        QVERIFY(!f.source.callback(MediaKeySource::disabledByTimeout, std::nullopt));
        // The callback's type decides here: the event is a valid volume-up down, yet it must not
        // reach the handler.
        QVERIFY(!f.source.callback(MediaKeySource::disabledByUserInput, down(0)));
        QCOMPARE(f.source.enables, 2);
        QVERIFY(f.presses.empty());
        QVERIFY(f.tap.isInstalled());
    }
};

QTEST_GUILESS_MAIN(MediaKeyTapTest)
#include "MediaKeyTapTest.moc"
