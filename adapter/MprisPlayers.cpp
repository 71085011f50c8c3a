/*
 * Follows the media players on the bus and picks the one to report. start() subscribes to name
 * changes and lists the names already there; add() and remove() then keep one entry per player.
 * settled() is emitted once, when the list has been answered and each unsettled player found in it
 * has settled or left. Status changes number the entries, and chosen() ranks the usable ones by
 * playing state and that number each time it is called.
 */
#include "adapter/MprisPlayers.h"

#include "adapter/Mpris.h"
#include "adapter/PlayerChoice.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <algorithm>

namespace velmora::adapter {

MprisPlayers::MprisPlayers(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus) {}

MprisPlayers::~MprisPlayers() = default;

void MprisPlayers::start() {
    // Subscribed before listing, so that a player appearing in between is not missed.
    m_bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                  SLOT(onNameOwnerChanged(QString, QString, QString)));

    auto msg = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(msg, mpris::callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QStringList> reply = *w;
        if (!reply.isError()) {
            for (const QString& name : reply.value()) {
                if (!mpris::isPlayerName(name)) continue;
                // The name may have been added by a signal before this reply came, and add() does
                // not look for duplicates. After add() existing stays null, so a new player is
                // always awaited; a known one is awaited only if it has not settled, as its signal
                // would not come again.
                Entry* existing = nullptr;
                for (auto& e : m_entries)
                    if (e.player->busName() == name) existing = &e;
                if (!existing) add(name);
                if (existing && existing->player->isSettled()) continue;
                m_awaited.insert(name);
            }
        }
        // Also reached when the listing failed: with nobody to wait for, start-up ends here.
        if (m_awaited.isEmpty()) {
            m_settled = true;
            emit settled();
        }
    });
}

void MprisPlayers::onNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner) {
    if (!mpris::isPlayerName(name)) return;
    // When a name passes straight from one owner to another, both steps run, so nothing read from
    // the old owner survives.
    if (!oldOwner.isEmpty()) remove(name);
    if (!newOwner.isEmpty()) add(name);
}

void MprisPlayers::add(const QString& name) {
    // The constructor only sends its calls; the replies come through the event loop, so the
    // connections below miss no signal.
    auto player = std::make_unique<MprisPlayer>(m_bus, name);
    MprisPlayer* p = player.get();
    connect(p, &MprisPlayer::settled, this, [this, name] { settleOne(name); });
    connect(p, &MprisPlayer::statusChanged, this, [this, p] {
        // Looked up each time, because entries move when the vector grows. The serial rises with
        // each status change: if A gets 1 and B gets 2, a pause of A then gives it 3, making it
        // the latest.
        if (Entry* e = find(p)) e->statusSerial = ++m_lastSerial;
        emit changed();
    });
    connect(p, &MprisPlayer::changed, this, [this, p] {
        // Changes of other players stay silent. A status change is passed on for any player, since
        // it can alter the choice.
        if (chosen() == p) emit changed();
    });
    m_entries.push_back({std::move(player), 0});
}

void MprisPlayers::remove(const QString& name) {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&name](const Entry& e) { return e.player->busName() == name; });
    if (it == m_entries.end()) return;
    // Read before the erase, which destroys the player.
    const bool wasUsable = it->player->isUsable();
    m_entries.erase(it);
    // A player that leaves before answering must not hold up settled().
    settleOne(name);
    if (wasUsable) emit changed();
}

void MprisPlayers::settleOne(const QString& name) {
    // Before the list is answered nothing is awaited, so remove() fails and settled() cannot come
    // too early. Players that appeared later are turned away the same way.
    if (m_settled || !m_awaited.remove(name) || !m_awaited.isEmpty()) return;
    m_settled = true;
    emit settled();
}

MprisPlayers::Entry* MprisPlayers::find(const MprisPlayer* player) {
    for (auto& e : m_entries)
        if (e.player.get() == player) return &e;
    return nullptr;
}

MprisPlayer* MprisPlayers::chosen() const {
    std::vector<PlayerRank> ranks;
    std::vector<MprisPlayer*> candidates;
    for (const auto& e : m_entries) {
        if (!e.player->isUsable()) continue;
        // Both vectors grow together, so the index chosen from ranks is valid for candidates.
        ranks.push_back({e.player->isPlaying(), e.statusSerial});
        candidates.push_back(e.player.get());
    }
    const auto index = choosePlayer(ranks);
    return index ? candidates[*index] : nullptr;
}

} // namespace velmora::adapter
