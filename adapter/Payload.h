#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace velmora::adapter {

// One player's state as far as the output needs it.
struct PlayerSnapshot {
    QString busName;        // org.mpris.MediaPlayer2.NAME[.instanceN]
    QString desktopEntry;   // the player's DesktopEntry; empty when it has none
    QString playbackStatus; // "Playing", "Paused", "Stopped"
    QVariantMap metadata;   // the player's Metadata, values as QtDBus demarshals them
    double rate = 1.0;
    std::optional<qint64> positionMicros; // position as last read (or taken from Seeked)
    qint64 positionEpochMicros = 0;       // when positionMicros was true
};

// A payload as it goes out: the small keys as JSON, the cover apart, since it can be megabytes
// that are compared and copied only when they change.
struct Payload {
    QJsonObject fields;       // every key but "artworkData"
    QByteArray artworkBase64; // empty: no cover

    bool operator==(const Payload&) const = default;
};

// The payload keys of a player: title, artist, album, bundleIdentifier, playing, durationMicros,
// elapsedTimeMicros, timestampEpochMicros, playbackRate. Keys without a value are left out.
QJsonObject payloadFields(const PlayerSnapshot& player);

// The player's DesktopEntry, else its bus-name suffix without a trailing instance part
// (org.mpris.MediaPlayer2.vlc.instance7389 → "vlc").
QString bundleIdentifier(const QString& busName, const QString& desktopEntry);

// The cover address of a track ("mpris:artUrl"), or empty.
QString artUrl(const QVariantMap& metadata);

// What identifies a track: its mpris:trackid, else its address and title.
QString trackIdentity(const QVariantMap& metadata);

// {"type":"data","diff":false,"payload":{...}} with its newline.
QByteArray fullLine(const Payload& payload);

// The change set from `sent` to `now` ("diff":true, only the keys that changed, null for a key
// that went away), or none when nothing changed.
std::optional<QByteArray> diffLine(const Payload& sent, const Payload& now);

} // namespace velmora::adapter
