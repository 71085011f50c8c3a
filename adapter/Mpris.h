#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Names of the MPRIS interface and the small conversions its replies need.
namespace velmora::adapter::mpris {

inline const QString busPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
inline const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
inline const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
inline const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
inline const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Replies from a player are not waited for longer than this.
inline constexpr int callTimeoutMs = 2000;

inline bool isPlayerName(const QString& name) {
    return name.size() > busPrefix.size() && name.startsWith(busPrefix);
}

// The inner value of a D-Bus variant (some players nest one more than the interface defines).
QVariant unwrapped(QVariant value);
// An a{sv} value as a map; anything else is an empty map.
QVariantMap toVariantMap(const QVariant& value);
// A whole number of any D-Bus integer width (and the doubles some players send); strings never count.
std::optional<qint64> toInteger(const QVariant& value);
// A number of any D-Bus numeric type.
std::optional<double> toDouble(const QVariant& value);
// A string, or a D-Bus object path as its text; anything else is empty.
QString toText(const QVariant& value);

} // namespace velmora::adapter::mpris
