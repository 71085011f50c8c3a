#pragma once

#include "platform/BrightnessControl.h"

#include <QDBusConnection>
#include <QString>

#include <mutex>
#include <optional>

namespace velmora {

// The built-in panel's brightness through the kernel's backlight class. The device is chosen once,
// on first use: the one the kernel ties to a built-in panel's connector (eDP, LVDS, DSI), else by
// type firmware, then platform, then raw. Its brightness is read from sysfs; it is written there
// directly when this process may, else through logind's Session.SetBrightness on the session's
// system bus (no root, no helper). Each of the three steps (device, reading, writing) is decided
// once and not retried. A file with junk, a brightness outside 0…max or a maximum that is not a
// positive integer is a failure, never a guess.
class SysfsBacklight final : public BrightnessControl {
public:
    static constexpr std::int32_t failure = -1;

    // `sysfsRoot` is the directory that holds class/backlight ("/sys" on a real system).
    SysfsBacklight(QString sysfsRoot, QDBusConnection systemBus, int logindTimeoutMs = 500);

    std::int32_t getBrightness(DisplayId display, float* value) override;
    std::int32_t setBrightness(DisplayId display, float value) override;

    // The chosen device's directory under class/backlight, empty when there is none.
    QString device();

private:
    enum class Writer { none, direct, logind };

    bool resolveReading();
    Writer resolveWriting();
    std::optional<long long> readNumber(const QString& file) const;

    QString m_root;
    QDBusConnection m_bus;
    int m_timeoutMs;

    std::once_flag m_deviceOnce;
    QString m_device; // path of the device directory
    QString m_deviceName;
    std::once_flag m_readOnce;
    long long m_max = 0; // 0: cannot read
    std::once_flag m_writeOnce;
    Writer m_writer = Writer::none;
    QString m_sessionPath;
};

} // namespace velmora
