#pragma once

#include <QString>

#include <optional>
#include <span>

namespace velmora::adapter {

// How a player ranks when the bridge decides which one to report.
struct PlayerRank {
    bool playing = false;
    // Rises with every playback-status change on the bus (appearing counts as one); metadata and
    // other properties never move it, so a paused player that updates its track does not win.
    quint64 statusSerial = 0;
};

// The player to report: a playing one first (the one that started playing most recently),
// otherwise the one whose playback status changed most recently. None for an empty list.
std::optional<std::size_t> choosePlayer(std::span<const PlayerRank> ranks);

// What a one-shot command knows of a player: its bus name and current playback status.
struct PlayerStatus {
    QString busName;
    QString playbackStatus;
};

// The choice without any history (a command run while no stream tells which player it shows):
// playing before paused before anything else, then the lowest bus name, so the outcome is stable.
std::optional<std::size_t> choosePlayerWithoutHistory(std::span<const PlayerStatus> players);

} // namespace velmora::adapter

namespace velmora::adapter {

// A running stream answers on the session bus which player it reports, so that a command acts on
// the player the user sees (a one-shot command has no history to apply the choice with).
inline const QString streamService = QStringLiteral("org.velmora.MediaRemoteAdapter");
inline const QString streamPath = QStringLiteral("/org/velmora/MediaRemoteAdapter");
inline const QString streamInterface = QStringLiteral("org.velmora.MediaRemoteAdapter");

} // namespace velmora::adapter
