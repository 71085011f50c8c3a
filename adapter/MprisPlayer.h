#pragma once

#include "adapter/Payload.h"

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

namespace velmora::adapter {

// One MPRIS player on the bus, followed through its signals: PropertiesChanged for status, rate,
// metadata and desktop entry, Seeked for the position. MPRIS never signals the position as it
// advances, so it is read when status, rate or track change (and once more shortly after, since
// some players report the old position at first); in between the reader extrapolates.
class MprisPlayer final : public QObject {
    Q_OBJECT
public:
    MprisPlayer(const QDBusConnection& bus, const QString& busName, QObject* parent = nullptr);

    const QString& busName() const { return m_state.busName; }
    const PlayerSnapshot& snapshot() const { return m_state; }
    // The first read of all properties has been answered, successfully or not.
    bool isSettled() const { return m_settled; }
    // The player answered that read and can be reported.
    bool isUsable() const { return m_usable; }
    bool isPlaying() const { return m_state.playbackStatus == u"Playing"; }

    // A repeated read of the position agrees with the extrapolated one within this margin while
    // playing; keeping the earlier pair then spares the reader a line that changes nothing.
    static constexpr qint64 positionToleranceMicros = 100'000;
    static constexpr int positionRereadDelayMs = 500;

signals:
    // The first read has been answered (see isSettled).
    void settled();
    // The playback status changed; also once when the player first becomes usable.
    void statusChanged();
    // Something in the snapshot changed.
    void changed();

private slots:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                             const QStringList& invalidated);
    void onSeeked(qlonglong position);

private:
    void readAll();
    void readPosition();
    void applyPlayerProperties(const QVariantMap& properties, qint64 now);
    void applyPositionRead(qint64 micros, qint64 now);
    qint64 estimatedPositionAt(qint64 now) const;
    void freezePosition(qint64 now);
    void finishRead();

    QDBusConnection m_bus;
    PlayerSnapshot m_state;
    QTimer m_reread;
    int m_readsInFlight = 0;
    bool m_settled = false;
    bool m_usable = false;
    bool m_playerAnswered = false;
};

// Microseconds since 1970 now.
qint64 epochMicrosNow();

} // namespace velmora::adapter
