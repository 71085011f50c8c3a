#pragma once

#include "adapter/CoverLoader.h"
#include "adapter/MprisPlayers.h"
#include "adapter/Payload.h"

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

namespace velmora::adapter {

class LineOutput;

// `stream`: one JSON object per line for the player to report. A full payload first and whenever
// the reported player changes, change sets otherwise; changes within the debounce window go out
// as one line. Nothing runs between changes.
class StreamCommand final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velmora.MediaRemoteAdapter")
public:
    StreamCommand(const QDBusConnection& bus, int debounceMs, LineOutput& output, QObject* parent = nullptr);

    void start();

signals:
    // The session bus went away; nothing more can be learned.
    void busLost();

public slots:
    // The bus name of the player whose state went out last; empty when none.
    Q_SCRIPTABLE QString ChosenPlayer() const { return m_sentPlayer; }

private slots:
    void onDisconnected() { emit busLost(); }

private:
    void onPlayersChanged();
    void scheduleFlush();
    void flush();

    QDBusConnection m_bus;
    LineOutput& m_output;
    MprisPlayers m_players;
    CoverLoader m_covers;
    QTimer m_debounce;
    bool m_flushWhenDrained = false;
    bool m_sentAny = false;
    QString m_sentPlayer;
    Payload m_sent;
};

} // namespace velmora::adapter
