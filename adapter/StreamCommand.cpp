#include "adapter/StreamCommand.h"

#include "adapter/LineOutput.h"
#include "adapter/PlayerChoice.h"

namespace velmora::adapter {

StreamCommand::StreamCommand(const QDBusConnection& bus, int debounceMs, LineOutput& output, QObject* parent)
    : QObject(parent), m_bus(bus), m_output(output), m_players(bus) {
    m_debounce.setSingleShot(true);
    m_debounce.setTimerType(Qt::PreciseTimer);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &StreamCommand::flush);
    connect(&m_players, &MprisPlayers::settled, this, &StreamCommand::flush);
    connect(&m_players, &MprisPlayers::changed, this, &StreamCommand::onPlayersChanged);
    connect(&m_covers, &CoverLoader::loaded, this, &StreamCommand::scheduleFlush);
    connect(&m_output, &LineOutput::drained, this, [this] {
        if (m_flushWhenDrained) flush();
    });
}

void StreamCommand::start() {
    m_bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                  QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                  SLOT(onDisconnected()));
    // Announcing the choice is a courtesy to the commands; a second stream simply does without.
    if (m_bus.registerObject(streamPath, this, QDBusConnection::ExportScriptableSlots))
        m_bus.registerService(streamService);
    m_players.start();
}

void StreamCommand::onPlayersChanged() {
    // The cover starts loading now, so that it can still join the line that carries its track.
    const MprisPlayer* chosen = m_players.chosen();
    m_covers.want(chosen ? artUrl(chosen->snapshot().metadata) : QString());
    scheduleFlush();
}

void StreamCommand::scheduleFlush() {
    if (m_players.isSettled() && !m_debounce.isActive()) m_debounce.start();
}

void StreamCommand::flush() {
    m_debounce.stop();
    if (!m_players.isSettled()) return;
    if (m_output.isBusy()) {
        // The reader lags: what changes meanwhile goes out as one line once it has caught up.
        m_flushWhenDrained = true;
        return;
    }
    m_flushWhenDrained = false;

    const MprisPlayer* chosen = m_players.chosen();
    Payload now;
    if (chosen) {
        m_covers.want(artUrl(chosen->snapshot().metadata));
        now.fields = payloadFields(chosen->snapshot());
        now.artworkBase64 = m_covers.base64();
    } else {
        m_covers.want(QString());
    }
    const QString player = chosen ? chosen->busName() : QString();

    if (!m_sentAny || player != m_sentPlayer) {
        m_output.write(fullLine(now));
    } else if (const auto line = diffLine(m_sent, now)) {
        m_output.write(*line);
    }
    m_sentAny = true;
    m_sentPlayer = player;
    m_sent = std::move(now);
}

} // namespace velmora::adapter
