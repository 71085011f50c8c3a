/*
 * Keeps a snapshot of one media player up to date without blocking. The constructor subscribes to
 * the player's signals and starts a full read; finishRead() then marks the player settled and, if
 * its player properties came back, usable. Until it is usable, changes are stored but not
 * announced. The position is kept as a pair, a value and the time it was true, from which the
 * present position is calculated; code that changes one half has to change the other, and status
 * or rate may change only after freezePosition().
 */
#include "adapter/MprisPlayer.h"

#include "adapter/Mpris.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <chrono>
#include <cstdlib>

namespace velmora::adapter {

qint64 epochMicrosNow() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {

const QString playbackStatusKey = QStringLiteral("PlaybackStatus");
const QString metadataKey = QStringLiteral("Metadata");
const QString rateKey = QStringLiteral("Rate");
const QString positionKey = QStringLiteral("Position");
const QString desktopEntryKey = QStringLiteral("DesktopEntry");

} // namespace

MprisPlayer::MprisPlayer(const QDBusConnection& bus, const QString& busName, QObject* parent)
    : QObject(parent), m_bus(bus) {
    // Set before anything else, because readAll() addresses its calls with this name.
    m_state.busName = busName;
    m_reread.setSingleShot(true);
    m_reread.setInterval(positionRereadDelayMs);
    connect(&m_reread, &QTimer::timeout, this, &MprisPlayer::readPosition);

    // Subscribed before the first read, so that no change falls between the two.
    m_bus.connect(busName, mpris::objectPath, mpris::propertiesInterface, QStringLiteral("PropertiesChanged"),
                  this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    m_bus.connect(busName, mpris::objectPath, mpris::playerInterface, QStringLiteral("Seeked"), this,
                  SLOT(onSeeked(qlonglong)));
    readAll();
}

void MprisPlayer::readAll() {
    // One round at a time, so that m_readsInFlight counts the calls of a single round. Both are
    // counted before the event loop can deliver a reply, and finishRead() therefore completes once
    // per round, after the second answer.
    if (m_readsInFlight > 0) return;
    const auto getAll = [this](const QString& interface, auto onReply) {
        auto msg = QDBusMessage::createMethodCall(m_state.busName, mpris::objectPath,
                                                  mpris::propertiesInterface, QStringLiteral("GetAll"));
        msg << interface;
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(msg, mpris::callTimeoutMs), this);
        ++m_readsInFlight;
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, onReply](QDBusPendingCallWatcher* w) {
                    w->deleteLater();
                    QDBusPendingReply<QVariantMap> reply = *w;
                    onReply(reply);
                    // Runs for errors and timeouts too; otherwise a player that does not answer
                    // would never settle.
                    finishRead();
                });
    };
    getAll(mpris::playerInterface, [this](const QDBusPendingReply<QVariantMap>& reply) {
        if (reply.isError()) return;
        m_playerAnswered = true;
        applyPlayerProperties(reply.value(), epochMicrosNow());
    });
    getAll(mpris::rootInterface, [this](const QDBusPendingReply<QVariantMap>& reply) {
        if (reply.isError()) return;
        const QString entry = mpris::toText(reply.value().value(desktopEntryKey));
        if (entry != m_state.desktopEntry) {
            m_state.desktopEntry = entry;
            if (m_usable) emit changed();
        }
    });
}

void MprisPlayer::finishRead() {
    if (--m_readsInFlight > 0) return;
    // Usable is never taken back: a later round that fails leaves the last known snapshot in
    // place. A later round can also make a player usable whose first one failed, and that player
    // is then announced here, although settled() has long been emitted.
    const bool becameUsable = !m_usable && m_playerAnswered;
    m_usable = m_usable || m_playerAnswered;
    if (becameUsable) {
        // Both signals go out before settled(), so a listener waiting for that one already finds
        // the status and the snapshot announced.
        emit statusChanged();
        emit changed();
    }
    if (!m_settled) {
        m_settled = true;
        emit settled();
    }
}

void MprisPlayer::applyPlayerProperties(const QVariantMap& properties, qint64 now) {
    bool anything = false;
    bool newStatus = false;
    bool positionStale = false;

    if (const auto it = properties.find(playbackStatusKey); it != properties.end()) {
        const QString status = mpris::toText(*it);
        if (status != m_state.playbackStatus) {
            // Has to come before the new status is stored, because the estimate depends on the old
            // one. Paused 5 s after a stamp of 10,000,000 at rate 1.0, the position becomes
            // 15,000,000; with the status stored first, it would fall back to 10,000,000.
            freezePosition(now);
            m_state.playbackStatus = status;
            anything = newStatus = positionStale = true;
        }
    }
    if (const auto it = properties.find(rateKey); it != properties.end()) {
        if (const auto rate = mpris::toDouble(*it); rate && *rate != m_state.rate) {
            // If the status changed in the same message, the position was frozen with this same
            // now, so no time has passed and this second freeze adds nothing.
            freezePosition(now);
            m_state.rate = *rate;
            anything = positionStale = true;
        }
    }
    if (const auto it = properties.find(metadataKey); it != properties.end()) {
        QVariantMap metadata = mpris::toVariantMap(*it);
        // Compared apart from the full metadata: a corrected title on the same track is announced,
        // but does not cause the position to be read again.
        if (trackIdentity(metadata) != trackIdentity(m_state.metadata)) positionStale = true;
        if (metadata != m_state.metadata) {
            m_state.metadata = std::move(metadata);
            anything = true;
        }
    }
    if (const auto it = properties.find(positionKey); it != properties.end()) {
        // Only a full read carries the position; it is as fresh as the reply.
        if (const auto position = mpris::toInteger(*it)) {
            m_state.positionMicros = *position;
            m_state.positionEpochMicros = now;
            anything = true;
            // The reply brought the position itself, so a change of status, rate or track found
            // above needs no extra read.
            positionStale = false;
        }
    }

    if (!m_usable) return; // the first read announces everything at once
    if (positionStale) {
        readPosition();
        // Starting a running timer restarts it, so several quick changes lead to one late read,
        // 500 ms after the last of them.
        m_reread.start();
    }
    // Goes before changed(), so that a listener ranking players by status has done so when it
    // handles the snapshot.
    if (newStatus) emit statusChanged();
    if (anything) emit changed();
}

void MprisPlayer::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                      const QStringList& invalidated) {
    if (interface == mpris::rootInterface) {
        if (const auto it = changed.find(desktopEntryKey); it != changed.end()) {
            const QString entry = mpris::toText(*it);
            if (entry != m_state.desktopEntry) {
                m_state.desktopEntry = entry;
                // The parameter named changed hides the signal, hence this->.
                if (m_usable) emit this->changed();
            }
        }
        if (invalidated.contains(desktopEntryKey)) readAll();
        return;
    }
    if (interface != mpris::playerInterface) return;
    if (!m_playerAnswered) {
        // Until the player's properties have been read, the reply to that read is newer than any
        // change signalled before it. If that read failed (a player may take its name before it
        // serves its object), try again now that it shows signs of life.
        if (m_settled) readAll();
        return;
    }
    // Applied even while the other read is still out; the changes are announced when it is in.
    applyPlayerProperties(changed, epochMicrosNow());
    // An invalidated property is named without its new value, so the value has to be fetched.
    if (invalidated.contains(playbackStatusKey) || invalidated.contains(metadataKey) ||
        invalidated.contains(rateKey))
        readAll();
}

void MprisPlayer::onSeeked(qlonglong position) {
    // Taken as it comes, without the tolerance used for reads: a seek is a real jump, however
    // small.
    m_state.positionMicros = position;
    m_state.positionEpochMicros = epochMicrosNow();
    if (m_usable) emit changed();
}

void MprisPlayer::readPosition() {
    auto msg = QDBusMessage::createMethodCall(m_state.busName, mpris::objectPath, mpris::propertiesInterface,
                                              QStringLiteral("Get"));
    msg << mpris::playerInterface << positionKey;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(msg, mpris::callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError()) return;
        if (const auto position = mpris::toInteger(reply.value().variant()))
            applyPositionRead(*position, epochMicrosNow());
    });
}

qint64 MprisPlayer::estimatedPositionAt(qint64 now) const {
    if (!m_state.positionMicros) return 0;
    if (!isPlaying()) return *m_state.positionMicros;
    // A rate of zero or below counts as normal speed while playing. At rate 2.0, 5 s after a stamp
    // of 10,000,000, the result is 20,000,000.
    const double speed = m_state.rate > 0 ? m_state.rate : 1.0;
    return *m_state.positionMicros + qint64(speed * double(now - m_state.positionEpochMicros));
}

void MprisPlayer::applyPositionRead(qint64 micros, qint64 now) {
    if (m_state.positionMicros) {
        // While playing, the reply's travel time makes small differences normal. With 32,000,000
        // expected, a read of 32,060,000 is dropped and the old pair stays, while 32,150,000
        // replaces it. When not playing, only an equal value is dropped.
        const qint64 tolerance = isPlaying() ? positionToleranceMicros : 0;
        if (std::llabs(micros - estimatedPositionAt(now)) <= tolerance) return;
    }
    m_state.positionMicros = micros;
    m_state.positionEpochMicros = now;
    if (m_usable) emit changed();
}

// At a change of status or rate the old extrapolation ends here; the read that follows corrects it.
void MprisPlayer::freezePosition(qint64 now) {
    // An unknown position stays unknown; the estimate would give 0 for it, which would then pass
    // for a real one.
    if (!m_state.positionMicros) return;
    // Calculated before the stamp moves; in the other order the elapsed time would be zero and the
    // progress made so far would be lost.
    m_state.positionMicros = estimatedPositionAt(now);
    m_state.positionEpochMicros = now;
}

} // namespace velmora::adapter
