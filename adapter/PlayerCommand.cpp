/*
 * Runs one playback command against one player and turns the reply into an exit status. The target
 * is the player a running stream names, or else the best one found by asking the players on the
 * bus for their status. A send maps its code to a method name, while a seek first reads the
 * metadata to decide between an absolute and a relative move. The calls block one after another,
 * so no event loop is needed.
 */
#include "adapter/PlayerCommand.h"

#include "adapter/Mpris.h"
#include "adapter/PlayerChoice.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <cstdio>
#include <vector>

namespace velmora::adapter {
namespace {

// Limits each question asked while choosing a player. They are asked in turn, so three silent
// players can hold a command up for about 3 seconds.
constexpr int askTimeoutMs = 1000;

QDBusMessage call(const QDBusConnection& bus, const QDBusMessage& message,
                  int timeoutMs = mpris::callTimeoutMs) {
    return bus.call(message, QDBus::Block, timeoutMs);
}

QVariant playerProperty(const QDBusConnection& bus, const QString& player, const QString& name,
                        int timeoutMs = mpris::callTimeoutMs) {
    auto msg = QDBusMessage::createMethodCall(player, mpris::objectPath, mpris::propertiesInterface,
                                              QStringLiteral("Get"));
    msg << mpris::playerInterface << name;
    const QDBusMessage reply = call(bus, msg, timeoutMs);
    // An error, a timeout or an empty reply gives an invalid QVariant, which callers have to take
    // as "no value".
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return mpris::unwrapped(reply.arguments().first());
}

bool isOwned(const QDBusConnection& bus, const QString& name) {
    const auto reply = bus.interface()->isServiceRegistered(name);
    // A failed query counts as not owned, so the caller moves on as if the name were absent.
    return reply.isValid() && reply.value();
}

// The player a running stream reports, if one does and names a player that is still there.
QString streamChoice(const QDBusConnection& bus) {
    if (!isOwned(bus, streamService)) return {};
    const auto msg = QDBusMessage::createMethodCall(streamService, streamPath, streamInterface,
                                                    QStringLiteral("ChosenPlayer"));
    const QDBusMessage reply = call(bus, msg, askTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    const QString name = reply.arguments().first().toString();
    // Whoever owns the name is only trusted to point at a player, not at anything else.
    if (!mpris::isPlayerName(name) || !isOwned(bus, name)) return {};
    return name;
}

QString choosePlayer(const QDBusConnection& bus) {
    // An empty answer covers both no stream and a stream that reports no player; either way the
    // choice is made afresh from the bus.
    if (QString name = streamChoice(bus); !name.isEmpty()) return name;
    const auto names = bus.interface()->registeredServiceNames();
    if (!names.isValid()) return {};
    std::vector<PlayerStatus> players;
    for (const QString& name : names.value()) {
        if (!mpris::isPlayerName(name)) continue;
        // A player whose status can't be read still joins the list, so it can be chosen when it is
        // the only one.
        players.push_back(
            {name, mpris::toText(playerProperty(bus, name, QStringLiteral("PlaybackStatus"), askTimeoutMs))});
    }
    const auto index = choosePlayerWithoutHistory(players);
    return index ? players[*index].busName : QString();
}

int report(const QDBusMessage& reply, const QString& player, const QString& method) {
    // Errors and timeouts both arrive as another message type and end in status 1.
    if (reply.type() == QDBusMessage::ReplyMessage) return 0;
    std::fprintf(stderr, "mediaremote-adapter: %s refused %s: %s\n", qPrintable(player), qPrintable(method),
                 qPrintable(reply.errorMessage()));
    return 1;
}

int send(const QDBusConnection& bus, const QString& player, int code) {
    static const char* const methods[] = {"Play", "Pause", "PlayPause", "Stop", "Next", "Previous"};
    // The code indexes the table directly and must be 0 to 5: 2 calls PlayPause, 5 calls Previous.
    const QString method = QLatin1String(methods[code]);
    const auto msg =
        QDBusMessage::createMethodCall(player, mpris::objectPath, mpris::playerInterface, method);
    return report(call(bus, msg), player, method);
}

// SetPosition needs the current track's id; a player without one is moved by an offset instead.
int seek(const QDBusConnection& bus, const QString& player, qint64 micros) {
    const QVariantMap metadata = mpris::toVariantMap(playerProperty(bus, player, QStringLiteral("Metadata")));
    const QVariant trackId = mpris::unwrapped(metadata.value(QStringLiteral("mpris:trackid")));
    QString track;
    // The track id is accepted as an object path or as a plain string; with any other type the
    // track stays empty and the offset route is taken.
    if (trackId.metaType() == QMetaType::fromType<QDBusObjectPath>())
        track = trackId.value<QDBusObjectPath>().path();
    if (trackId.metaType() == QMetaType::fromType<QString>()) track = trackId.toString();

    // QDBusObjectPath clears a string that is not a valid path, so the comparison fails for an id
    // like "track/1" without its leading slash, and the seek falls through to the offset.
    if (!track.isEmpty() && QDBusObjectPath(track).path() == track) {
        auto msg = QDBusMessage::createMethodCall(player, mpris::objectPath, mpris::playerInterface,
                                                  QStringLiteral("SetPosition"));
        msg << QVariant::fromValue(QDBusObjectPath(track)) << micros;
        return report(call(bus, msg), player, QStringLiteral("SetPosition"));
    }
    const auto position = mpris::toInteger(playerProperty(bus, player, QStringLiteral("Position")));
    if (!position) {
        std::fprintf(stderr, "mediaremote-adapter: %s has neither a track id nor a position to seek from\n",
                     qPrintable(player));
        return 1;
    }
    auto msg = QDBusMessage::createMethodCall(player, mpris::objectPath, mpris::playerInterface,
                                              QStringLiteral("Seek"));
    // Seek takes an offset, not a target. From 60 s to 90 s it is 30000000; from 60 s back to 10 s
    // it is -50000000.
    msg << qint64(micros - *position);
    return report(call(bus, msg), player, QStringLiteral("Seek"));
}

} // namespace

int runPlayerCommand(const QDBusConnection& bus, const Arguments& arguments) {
    const QString player = choosePlayer(bus);
    if (player.isEmpty()) return 0;
    // Anything but send is treated as a seek; main starts the stream before it could get here.
    if (arguments.command == Arguments::Command::send) return send(bus, player, arguments.sendCode);
    return seek(bus, player, arguments.seekMicros);
}

} // namespace velmora::adapter
