#include "app/DirectPress.h"

#include "hud/DisplayBrightness.h"
#include "hud/SystemHUD.h"
#include "hud/VolumeController.h"
#include "platform/QtMainQueue.h"
#include "platform/linux/desktop/DesktopLevelDisplay.h"
#include "platform/linux/kernel/SysfsBacklight.h"
#include "platform/linux/media/PulseAudioHardware.h"

#include <QDeadlineTimer>
#include <QEventLoop>

#include <cstdio>
#include <functional>

namespace velmora {
namespace {

// A key binding waits for us: the sound server answers in milliseconds when it is there.
constexpr int serverWaitMs = 1500;
constexpr int writeWaitMs = 1000;

// Runs the event loop until `done` or the deadline; whether `done` came true.
bool waitUntil(const std::function<bool()>& done, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

std::optional<SystemHUD::Level> changeVolume(const MediaKeyTap::Press& press) {
    PulseAudioHardware audio(QtMainQueue::shared());
    if (!waitUntil([&audio] { return audio.defaultOutputDevice() != 0; }, serverWaitMs)) return std::nullopt;
    VolumeController volume(QtMainQueue::shared(), audio);
    const std::optional<SystemHUD::Level> level = SystemHUD::stepVolume(press, volume);
    // Leaving before the server took the write would lose it.
    waitUntil([&audio] { return !audio.isWriting(); }, writeWaitMs);
    return level;
}

std::optional<SystemHUD::Level> changeBrightness(const MediaKeyTap::Press& press) {
    SysfsBacklight backlight(QStringLiteral("/sys"), QDBusConnection::systemBus());
    DisplayBrightness brightness(backlight);
    // The backlight is the built-in panel's whichever screen asks: any display id will do.
    return SystemHUD::stepBrightness(press, brightness, quint32(0));
}

} // namespace

int pressWithoutInstance(const MediaKeyTap::Press& press) {
    const bool brightnessKey = SystemHUD::isBrightnessKey(press.key);
    const std::optional<SystemHUD::Level> level =
        brightnessKey ? changeBrightness(press) : changeVolume(press);
    if (!level) {
        std::fprintf(stderr, "velmora: %s\n", brightnessKey ? "no backlight" : "no sound server");
        return 1;
    }
    DesktopLevelDisplay(QDBusConnection::sessionBus())
        .show(brightnessKey ? DesktopLevelDisplay::Kind::brightness : DesktopLevelDisplay::Kind::volume,
              level->level, level->muted);
    return 0;
}

} // namespace velmora
