/*
 * Turns a player snapshot into the JSON lines of the stream. payloadFields collects the small keys
 * from the metadata and playback state; fullLine and diffLine then serialize them through
 * payloadText and wrap the result in the envelope that line builds. The cover takes its own path
 * as base64 bytes and joins only at the text stage. A null artwork pointer means the key is not
 * mentioned, while a pointer to empty bytes writes an explicit null.
 */
#include "adapter/Payload.h"

#include "adapter/Mpris.h"

#include <QDBusArgument>
#include <QJsonDocument>
#include <QStringList>

namespace velmora::adapter {
namespace {

QString stringValue(const QVariantMap& metadata, const QString& key) {
    return mpris::toText(metadata.value(key));
}

// xesam:artist is a list of names; a few players send a single string instead.
QString artistValue(const QVariantMap& metadata) {
    const QVariant v = mpris::unwrapped(metadata.value(QStringLiteral("xesam:artist")));
    QStringList names;
    if (v.metaType() == QMetaType::fromType<QStringList>()) {
        names = v.toStringList();
    } else if (v.metaType() == QMetaType::fromType<QString>()) {
        names = {v.toString()};
    } else if (v.metaType() == QMetaType::fromType<QDBusArgument>()) {
        // The signature is checked before the cast, so an argument of another shape leaves the
        // list empty.
        const auto arg = v.value<QDBusArgument>();
        if (arg.currentSignature() == u"as") names = qdbus_cast<QStringList>(arg);
    }
    // An empty QString also matches null ones, so A, empty, B joins as "A, B". If nothing is left,
    // the result is empty and payloadFields leaves the key out.
    names.removeAll(QString());
    return names.join(QStringLiteral(", "));
}

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The payload object text, with the cover spliced in as raw text: base64 needs no escaping, and
// megabytes of it are never turned into a JSON string value and back.
QByteArray payloadText(const QJsonObject& fields, const QByteArray* artwork) {
    QByteArray text = compact(fields);
    if (!artwork) return text;
    text.chop(1); // the closing brace
    // An empty change set is "{}" and chops to "{", where a comma would break the JSON: a diff
    // with only a new cover becomes {"artworkData":"..."}.
    if (!fields.isEmpty()) text += ',';
    text += "\"artworkData\":";
    if (artwork->isEmpty()) {
        text += "null";
    } else {
        // The 3 extra bytes are the two quotes and the closing brace, so the large cover is
        // appended without another reallocation.
        text.reserve(text.size() + artwork->size() + 3);
        text += '"';
        text += *artwork;
        text += '"';
    }
    text += '}';
    return text;
}

QByteArray line(bool diff, const QByteArray& payload) {
    QByteArray out;
    // The longer prefix has 38 characters and the ending 2, so 48 covers the envelope in one
    // allocation.
    out.reserve(payload.size() + 48);
    out += diff ? "{\"type\":\"data\",\"diff\":true,\"payload\":"
                : "{\"type\":\"data\",\"diff\":false,\"payload\":";
    out += payload;
    out += "}\n";
    return out;
}

} // namespace

QString bundleIdentifier(const QString& busName, const QString& desktopEntry) {
    if (!desktopEntry.isEmpty()) return desktopEntry;
    QString suffix = busName.startsWith(mpris::busPrefix) ? busName.mid(mpris::busPrefix.size()) : busName;
    const qsizetype dot = suffix.lastIndexOf(u'.');
    // For vlc.instance7389 the last dot is at 3 and "instance7389" follows, so 3 characters stay:
    // vlc. A suffix such as a.b is kept whole, and dot > 0 rules out both a missing dot (-1) and
    // an empty result.
    if (dot > 0 && suffix.mid(dot + 1).startsWith(u"instance")) suffix.truncate(dot);
    return suffix;
}

QString artUrl(const QVariantMap& metadata) {
    return stringValue(metadata, QStringLiteral("mpris:artUrl"));
}

QString trackIdentity(const QVariantMap& metadata) {
    const QString id = stringValue(metadata, QStringLiteral("mpris:trackid"));
    if (!id.isEmpty()) return id;
    // The newline keeps address and title apart, so "ab" with "c" differs from "a" with "bc".
    return stringValue(metadata, QStringLiteral("xesam:url")) + u'\n' +
           stringValue(metadata, QStringLiteral("xesam:title"));
}

QJsonObject payloadFields(const PlayerSnapshot& player) {
    QJsonObject out;
    const auto putString = [&out](const char* key, const QString& value) {
        if (!value.isEmpty()) out.insert(QLatin1String(key), value);
    };
    putString("title", stringValue(player.metadata, QStringLiteral("xesam:title")));
    putString("artist", artistValue(player.metadata));
    putString("album", stringValue(player.metadata, QStringLiteral("xesam:album")));
    putString("bundleIdentifier", bundleIdentifier(player.busName, player.desktopEntry));
    // Written even when false, as playbackRate is written at any value; the string keys are
    // dropped when empty.
    out.insert(QLatin1String("playing"), player.playbackStatus == u"Playing");
    if (const auto length = mpris::toInteger(player.metadata.value(QStringLiteral("mpris:length")));
        length && *length > 0)
        out.insert(QLatin1String("durationMicros"), *length);
    // Both keys go out together or not at all, since an elapsed time means little without the
    // moment it was true. A negative position is reported as 0.
    if (player.positionMicros) {
        out.insert(QLatin1String("elapsedTimeMicros"), std::max<qint64>(*player.positionMicros, 0));
        out.insert(QLatin1String("timestampEpochMicros"), player.positionEpochMicros);
    }
    out.insert(QLatin1String("playbackRate"), player.rate);
    return out;
}

QByteArray fullLine(const Payload& payload) {
    return line(false, payloadText(payload.fields,
                                   payload.artworkBase64.isEmpty() ? nullptr : &payload.artworkBase64));
}

std::optional<QByteArray> diffLine(const Payload& sent, const Payload& now) {
    QJsonObject changes;
    for (auto it = now.fields.begin(); it != now.fields.end(); ++it) {
        const auto old = sent.fields.constFind(it.key());
        if (old == sent.fields.constEnd() || old.value() != it.value()) changes.insert(it.key(), it.value());
    }
    // The first loop can't see keys that vanished, so this one adds them as null. From title A,
    // album X to title B alone, the changes are title "B" and album null.
    for (auto it = sent.fields.begin(); it != sent.fields.end(); ++it) {
        if (!now.fields.contains(it.key())) changes.insert(it.key(), QJsonValue::Null);
    }
    const bool artworkChanged = sent.artworkBase64 != now.artworkBase64;
    if (changes.isEmpty() && !artworkChanged) return std::nullopt;
    // A cover that went away is passed as empty bytes and so goes out as null, whereas an
    // unchanged one is left out.
    return line(true, payloadText(changes, artworkChanged ? &now.artworkBase64 : nullptr));
}

} // namespace velmora::adapter
