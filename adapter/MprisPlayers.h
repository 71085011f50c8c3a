#pragma once

#include "adapter/MprisPlayer.h"

#include <QDBusConnection>
#include <QObject>
#include <QSet>

#include <memory>
#include <vector>

namespace velmora::adapter {

// Every org.mpris.MediaPlayer2.* player on the bus, as they appear and vanish, and the one to
// report. Appearing players are found through NameOwnerChanged (a wildcard service watcher
// reports nothing on Qt 6.4), the ones already there through ListNames.
class MprisPlayers final : public QObject {
    Q_OBJECT
public:
    explicit MprisPlayers(const QDBusConnection& bus, QObject* parent = nullptr);
    ~MprisPlayers() override;

    void start();
    // The players present at start have all answered (or gone); the first line may go out.
    bool isSettled() const { return m_settled; }
    // The player to report now, or none.
    MprisPlayer* chosen() const;

signals:
    void settled();
    // Something that the reported payload depends on may have changed: the choice or the chosen
    // player's state.
    void changed();

private slots:
    void onNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    struct Entry {
        std::unique_ptr<MprisPlayer> player;
        quint64 statusSerial = 0;
    };

    void add(const QString& name);
    void remove(const QString& name);
    void settleOne(const QString& name);
    Entry* find(const MprisPlayer* player);

    QDBusConnection m_bus;
    std::vector<Entry> m_entries;
    QSet<QString> m_awaited; // players present at start that have not answered yet
    quint64 m_lastSerial = 0;
    bool m_settled = false;
};

} // namespace velmora::adapter
