/*
 * Each choice scans its span once and returns the index of the best entry, or nothing for an empty
 * span.
 */
#include "adapter/PlayerChoice.h"

#include <tuple>

namespace velmora::adapter {

std::optional<std::size_t> choosePlayer(std::span<const PlayerRank> ranks) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        // Tuples compare left to right, so playing outweighs any serial: (true, 3) beats (false,
        // 9). The strict > keeps the earlier entry on a tie.
        if (!best || std::tuple(ranks[i].playing, ranks[i].statusSerial) >
                         std::tuple(ranks[*best].playing, ranks[*best].statusSerial))
            best = i;
    }
    return best;
}

std::optional<std::size_t> choosePlayerWithoutHistory(std::span<const PlayerStatus> players) {
    const auto order = [](const QString& status) {
        if (status == u"Playing") return 0;
        if (status == u"Paused") return 1;
        return 2;
    };
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < players.size(); ++i) {
        if (!best) {
            best = i;
            continue;
        }
        const auto& p = players[i];
        const auto& b = players[*best];
        if (std::tuple(order(p.playbackStatus), p.busName) < std::tuple(order(b.playbackStatus), b.busName))
            best = i;
    }
    return best;
}

} // namespace velmora::adapter
