// The coordinator with its real key source and sound server: an X server (Xvfb) with a volume key
// pressed by xdotool, and a private PulseAudio whose sink volume pactl reads.
#include "hud/SystemHUD.h"
#include "platform/QtMainQueue.h"
#include "platform/linux/media/PulseAudioHardware.h"
#include "platform/linux/x11/X11MediaKeys.h"
#include "prefs/Prefs.h"

#include "HudFakes.h"
#include "MemoryStore.h"
#include "PulseTools.h"

#include <QElapsedTimer>
#include <QTest>

#include <tuple>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

const QString sink = QStringLiteral("nullsink");
using Shown = std::tuple<HUDKind, double, bool>;

bool xdotool(const QStringList& args) {
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

struct Scene {
    QtMainQueue queue;
    MemoryStore store;
    Prefs prefs{store};
    X11MediaKeys* keys = nullptr;
    std::vector<Shown> shown;
    std::unique_ptr<SystemHUD> hud;

    Scene() {
        SystemHUD::Backends backends;
        backends.keys = std::make_unique<X11MediaKeys>();
        keys = static_cast<X11MediaKeys*>(backends.keys.get());
        backends.audio = std::make_unique<PulseAudioHardware>(queue);
        backends.brightness = std::make_unique<FakeBrightnessControl>();
        hud = std::make_unique<SystemHUD>(
            queue, prefs, std::move(backends),
            [this](HUDKind kind, double level, bool muted) { shown.emplace_back(kind, level, muted); },
            [] { return std::optional<quint32>(); });
    }
    bool audioReady() {
        return QTest::qWaitFor([&] { return hud->volume().canSetVolume(); }, 10000);
    }
};

// The media keys' keysyms, for the key holder.
const QString raiseVolume = QStringLiteral("0x1008FF13");
const QString lowerVolume = QStringLiteral("0x1008FF11");
const QString muteKey = QStringLiteral("0x1008FF12");
const QString brightnessUp = QStringLiteral("0x1008FF02");
const QString brightnessDown = QStringLiteral("0x1008FF03");

// Starts the key holder on `keys` and waits for its answer.
bool startHolder(QProcess& holder, const QStringList& keys = {}) {
    holder.start(qEnvironmentVariable("VELMORA_KEY_HOLDER"), keys);
    return holder.waitForReadyRead(10000) && holder.readAllStandardOutput().startsWith("ready");
}

} // namespace

class MediaKeysTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        pactl({"set-default-sink", sink});
        pactl({"set-sink-volume", sink, "50%"});
        pactl({"set-sink-mute", sink, "0"});
    }

    void volumeKeyStepsTheSinkAndShowsTheLevel() {
        Scene s;
        QVERIFY(s.audioReady());
        s.hud->start();
        QVERIFY(s.hud->keys().isInstalled());
        QVERIFY(xdotool({"key", "XF86AudioRaiseVolume"}));
        // 0.5 + 1/16 = 0.5625, which pactl prints as 56%.
        QVERIFY(QTest::qWaitFor([] { return sinkPercents(sink) == QList<int>({56, 56}); }, 5000));
        QVERIFY(!s.shown.empty());
        QCOMPARE(s.shown.front(), Shown(HUDKind::volume, 0.5625, false));
        // The release comes to us too, a moment after the press.
        QVERIFY(QTest::qWaitFor([&] { return s.hud->keys().swallowedDown().empty(); }, 5000));

        QVERIFY(xdotool({"key", "shift+alt+XF86AudioLowerVolume"})); // fine step down
        QVERIFY(QTest::qWaitFor([] { return sinkPercents(sink) == QList<int>({55, 55}); }, 5000));
        QVERIFY(xdotool({"key", "XF86AudioMute"}));
        QVERIFY(QTest::qWaitFor([] { return sinkMuted(sink) == true; }, 5000));
    }

    void altAloneAndReleasedKeysStayWithTheDesktop() {
        Scene s;
        QVERIFY(s.audioReady());
        s.hud->start();
        QVERIFY(xdotool({"key", "alt+XF86AudioRaiseVolume"}));
        s.prefs.setReplaceHUD(false);
        s.hud->update();
        QVERIFY(!s.hud->keys().isInstalled());
        QVERIFY(xdotool({"key", "XF86AudioRaiseVolume"}));
        // A key we handled would show by now; the mute toggle below proves events still flow.
        s.prefs.setReplaceHUD(true);
        s.hud->update();
        QVERIFY(xdotool({"key", "XF86AudioMute"}));
        QVERIFY(QTest::qWaitFor([] { return sinkMuted(sink) == true; }, 5000));
        QCOMPARE(sinkPercents(sink), QList<int>({50, 50}));
    }

    void keysHeldByAnotherClientAreTakenSoonAfterItLetsGo() {
        QProcess holder;
        QVERIFY(startHolder(holder, {raiseVolume, lowerVolume, muteKey, brightnessUp, brightnessDown}));
        Scene s;
        QVERIFY(s.audioReady());
        s.hud->start();
        QVERIFY(s.hud->isWaitingForKeys());
        QVERIFY(!s.hud->keys().isInstalled());
        QTest::qWait(2500); // retries while held change nothing
        QVERIFY(s.hud->isWaitingForKeys());

        QElapsedTimer released;
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(5000));
        released.start();
        QVERIFY(QTest::qWaitFor([&] { return !s.hud->isWaitingForKeys(); }, 5000));
        // Found by the next retry (every 2 s), not the one after it.
        QVERIFY2(released.elapsed() < 3900, qPrintable(QString::number(released.elapsed())));
        QVERIFY(xdotool({"key", "XF86AudioRaiseVolume"}));
        QVERIFY(QTest::qWaitFor([] { return sinkPercents(sink) == QList<int>({56, 56}); }, 5000));
    }

    // Plasma holds Meta+Mute for the microphone: every other key is still ours, Super+Mute stays
    // with the other client. A plain key held elsewhere is named, and taken once it is let go.
    void oneHeldCombinationBlocksNothingElse() {
        QProcess superMute;
        QVERIFY(startHolder(superMute, {muteKey + "+64"})); // Mod4: Super
        QProcess plainDown;
        QVERIFY(startHolder(plainDown, {lowerVolume}));
        Scene s;
        QVERIFY(s.audioReady());
        s.hud->start();
        QVERIFY(s.hud->keys().isInstalled());
        QVERIFY(!s.hud->isWaitingForKeys());
        QCOMPARE(s.hud->missingKeyNames(), QStringList{"Volume down"});
        QCOMPARE(s.hud->keysNotice(), KeysNotice::partlyHeld);
        QVERIFY(s.hud->desktopShowsLevels());

        QVERIFY(xdotool({"key", "XF86AudioMute"}));
        QVERIFY(QTest::qWaitFor([] { return sinkMuted(sink) == true; }, 5000));
        QVERIFY(xdotool({"key", "XF86AudioRaiseVolume"}));
        QVERIFY(QTest::qWaitFor([] { return sinkPercents(sink) == QList<int>({56, 56}); }, 5000));

        plainDown.closeWriteChannel();
        QVERIFY(plainDown.waitForFinished(5000));
        QVERIFY(QTest::qWaitFor([&] { return s.hud->missingKeyNames().isEmpty(); }, 5000));
        QVERIFY(!s.hud->desktopShowsLevels());
        QVERIFY(xdotool({"key", "XF86AudioLowerVolume"}));
        QVERIFY(QTest::qWaitFor([] { return sinkPercents(sink) == QList<int>({50, 50}); }, 5000));
        superMute.closeWriteChannel();
        QVERIFY(superMute.waitForFinished(5000));
    }

    void aGrabWeHoldRefusesTheOtherClient() {
        Scene s;
        QVERIFY(s.audioReady());
        s.hud->start();
        QVERIFY(s.hud->keys().isInstalled());
        QProcess holder;
        holder.start(qEnvironmentVariable("VELMORA_KEY_HOLDER"), {});
        QVERIFY(holder.waitForReadyRead(10000));
        QVERIFY(holder.readAllStandardOutput().startsWith("refused"));
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(5000));
    }
};

QTEST_GUILESS_MAIN(MediaKeysTest)
#include "MediaKeysTest.moc"
