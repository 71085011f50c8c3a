/*
 * Reads and sets a panel's brightness as a fraction of the kernel's maximum. Both calls go through
 * resolveReading(), which picks the device and its scale; setting then asks resolveWriting() for a
 * way to write, the sysfs file or a D-Bus call to logind. Each decision sits behind its own
 * once_flag, so concurrent first callers wait for the same result. The order device, scale, writer
 * matters, because the later steps use what the earlier ones stored.
 */
#include "platform/linux/kernel/SysfsBacklight.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace velmora {
namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");

// Sysfs attributes are short; anything longer is junk and is not read whole.
constexpr qint64 attributeLimit = 64;

// A file that cannot be opened gives the same empty array as an empty one; readNumber() turns both
// into no value.
QByteArray readAttribute(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(attributeLimit).trimmed();
}

// Lower is preferred; negative: not a backlight we use.
int rank(const QString& deviceDir) {
    // The kernel places a panel's own backlight under the connector it lights, e.g.
    // .../drm/card0/card0-eDP-1/intel_backlight.
    static const QRegularExpression builtInConnector(QStringLiteral("^card\\d+-(eDP|LVDS|DSI)-\\d+$"));
    // Entries in class/backlight are symlinks, so the parent shows only in the resolved path:
    // card0-eDP-1 for the example above.
    const QString parent = QFileInfo(QFileInfo(deviceDir).canonicalFilePath()).dir().dirName();
    if (builtInConnector.match(parent).hasMatch()) return 0;
    const QByteArray type = readAttribute(deviceDir + QStringLiteral("/type"));
    if (type == "firmware") return 1;
    if (type == "platform") return 2;
    if (type == "raw") return 3;
    return -1;
}

} // namespace

SysfsBacklight::SysfsBacklight(QString sysfsRoot, QDBusConnection systemBus, int logindTimeoutMs)
    : m_root(std::move(sysfsRoot)), m_bus(std::move(systemBus)), m_timeoutMs(logindTimeoutMs) {}

QString SysfsBacklight::device() {
    std::call_once(m_deviceOnce, [this] {
        const QDir dir(m_root + QStringLiteral("/class/backlight"));
        int best = INT_MAX;
        for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const int r = rank(dir.filePath(name));
            // The names come sorted and an equal rank does not replace the best, so of two raw
            // devices the first by name wins.
            if (r < 0 || r >= best) continue;
            best = r;
            m_device = dir.filePath(name);
            m_deviceName = name;
        }
    });
    return m_device;
}

std::optional<long long> SysfsBacklight::readNumber(const QString& file) const {
    const QByteArray text = readAttribute(m_device + QLatin1Char('/') + file);
    bool ok = false;
    const long long value = text.toLongLong(&ok);
    if (text.isEmpty() || !ok) return std::nullopt;
    return value;
}

bool SysfsBacklight::resolveReading() {
    if (device().isEmpty()) return false;
    std::call_once(m_readOnce, [this] {
        // The kernel's maximum is a positive int; anything else cannot be a scale.
        const std::optional<long long> max = readNumber(QStringLiteral("max_brightness"));
        if (max && *max > 0 && *max <= INT_MAX) m_max = *max;
    });
    return m_max > 0;
}

SysfsBacklight::Writer SysfsBacklight::resolveWriting() {
    // Builds on m_device, so the device must be resolved before; setBrightness() does that through
    // resolveReading().
    std::call_once(m_writeOnce, [this] {
        const QByteArray path = QFile::encodeName(m_device + QStringLiteral("/brightness"));
        // Opening for writing writes nothing; it only asks whether we may.
        const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            m_writer = Writer::direct;
            return;
        }
        // From here on, each early return leaves m_writer at none, and later calls fail without
        // asking logind again.
        if (!m_bus.isConnected()) return;
        // "auto" is this process's own session, or else the user's graphical one.
        QDBusMessage request = QDBusMessage::createMethodCall(
            logindService, QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSession"));
        request << QStringLiteral("auto");
        // Blocks this thread for up to m_timeoutMs, and with it any other caller waiting on
        // m_writeOnce.
        const QDBusMessage reply = m_bus.call(request, QDBus::Block, m_timeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return;
        const auto session = reply.arguments().first().value<QDBusObjectPath>();
        if (session.path().isEmpty()) return;
        m_sessionPath = session.path();
        m_writer = Writer::logind;
    });
    return m_writer;
}

std::int32_t SysfsBacklight::getBrightness(DisplayId, float* value) {
    if (!resolveReading()) return failure;
    const std::optional<long long> raw = readNumber(QStringLiteral("brightness"));
    // On failure *value is left untouched.
    if (!raw || *raw < 0 || *raw > m_max) return failure;
    *value = float(double(*raw) / double(m_max));
    return 0;
}

std::int32_t SysfsBacklight::setBrightness(DisplayId, float value) {
    if (!resolveReading()) return failure;
    // NaN and both infinities become 0; clamp() would let NaN through to llround(), which has no
    // useful result for it. With a maximum of 255, 0.5 gives 127.5, which llround() takes to 128.
    const double fraction = std::isfinite(value) ? std::clamp(double(value), 0.0, 1.0) : 0.0;
    const long long raw = std::llround(fraction * double(m_max));
    switch (resolveWriting()) {
    case Writer::none:
        return failure;
    case Writer::direct: {
        const QByteArray path = QFile::encodeName(m_device + QStringLiteral("/brightness"));
        const QByteArray text = QByteArray::number(raw);
        const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return failure;
        const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
        // The descriptor is closed whatever the write gave, and an error from close() counts as a
        // failure too.
        return ::close(fd) == 0 && written ? 0 : failure;
    }
    case Writer::logind: {
        QDBusMessage request = QDBusMessage::createMethodCall(
            logindService, m_sessionPath, QStringLiteral("org.freedesktop.login1.Session"),
            QStringLiteral("SetBrightness"));
        // logind takes the raw value on the device's own scale, not the fraction, and the device
        // by its bare name instead of its path.
        request << QStringLiteral("backlight") << m_deviceName << quint32(raw);
        const QDBusMessage reply = m_bus.call(request, QDBus::Block, m_timeoutMs);
        return reply.type() == QDBusMessage::ReplyMessage ? 0 : failure;
    }
    }
    return failure;
}

} // namespace velmora
