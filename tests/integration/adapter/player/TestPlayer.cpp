/*
 * Keeps the state of a simulated MPRIS player and announces its changes on the bus. Position is
 * not stored as a running value: it is a base plus the time since that base, scaled by the rate,
 * so each change of status, rate or track first settles a new base. Client calls arrive through
 * the two adaptors, are reported with `called`, and then go through the same setters the command
 * line uses. Signals are built by hand and sent on the connection given to the constructor.
 */
#include "TestPlayer.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {
const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
} // namespace

TestPlayer::TestPlayer(const QDBusConnection& bus, const QString& nameSuffix, const QString& desktopEntry,
                       QObject* parent)
    : QObject(parent), m_bus(bus), m_suffix(nameSuffix), m_desktopEntry(desktopEntry) {
    // QtDBus finds adaptors among the children of the registered object, so both must exist before
    // publish(). As children they are also deleted with the player, which is why no pointer is
    // kept.
    new TestPlayerRootAdaptor(this);
    new TestPlayerAdaptor(this);
}

bool TestPlayer::publish() {
    return m_bus.registerObject(objectPath, this, QDBusConnection::ExportAdaptors) &&
           m_bus.registerService(busName());
}

qint64 TestPlayer::position() const {
    if (m_status != u"Playing" || !m_sinceBase.isValid()) return m_basePosition;
    // Nanoseconds become microseconds before scaling: 1.5 s at rate 2 adds 3'000'000 µs to the
    // base.
    return m_basePosition + qint64(m_rate * double(m_sinceBase.nsecsElapsed() / 1000));
}

void TestPlayer::setTrack(const QVariantMap& d) {
    QVariantMap m;
    if (d.contains(QStringLiteral("title")))
        m.insert(QStringLiteral("xesam:title"), d.value(QStringLiteral("title")).toString());
    if (d.contains(QStringLiteral("artist"))) {
        const QVariant a = d.value(QStringLiteral("artist"));
        // A plain string is sent as a string rather than wrapped in a list, so that a client can
        // be tried against both forms.
        if (a.metaType() == QMetaType::fromType<QString>())
            m.insert(QStringLiteral("xesam:artist"), a.toString());
        else
            m.insert(QStringLiteral("xesam:artist"), a.toStringList());
    }
    if (d.contains(QStringLiteral("album")))
        m.insert(QStringLiteral("xesam:album"), d.value(QStringLiteral("album")).toString());
    if (d.contains(QStringLiteral("length")))
        m.insert(QStringLiteral("mpris:length"), qlonglong(d.value(QStringLiteral("length")).toLongLong()));
    if (d.contains(QStringLiteral("artUrl")))
        m.insert(QStringLiteral("mpris:artUrl"), d.value(QStringLiteral("artUrl")).toString());
    // The track id must travel as a D-Bus object path, not as a string; setPosition() reads it
    // back with that type.
    if (d.contains(QStringLiteral("trackid")))
        m.insert(QStringLiteral("mpris:trackid"),
                 QVariant::fromValue(QDBusObjectPath(d.value(QStringLiteral("trackid")).toString())));
    m_metadata = m;
    m_basePosition = 0;
    // Restarted only if running: an invalid timer marks a player that is not playing.
    if (m_sinceBase.isValid()) m_sinceBase.restart();
    announce(playerInterface, {{QStringLiteral("Metadata"), m_metadata}});
}

void TestPlayer::setStatus(const QString& status) {
    // Repeating the current status sends no signal.
    if (status == m_status) return;
    // Has to come before the status changes, because position() stops counting elapsed time once
    // the status is no longer Playing.
    m_basePosition = position();
    m_status = status;
    if (status == u"Playing")
        m_sinceBase.start();
    else
        m_sinceBase.invalidate();
    if (status == u"Stopped") m_basePosition = 0;
    announce(playerInterface, {{QStringLiteral("PlaybackStatus"), m_status}});
}

void TestPlayer::setRate(double rate) {
    // The time played so far is settled at the old rate. Otherwise 10 s played at rate 1 would
    // jump to 20 s on a switch to rate 2.
    m_basePosition = position();
    if (m_sinceBase.isValid()) m_sinceBase.restart();
    m_rate = rate;
    announce(playerInterface, {{QStringLiteral("Rate"), m_rate}});
}

void TestPlayer::setPositionSilently(qint64 micros) {
    m_basePosition = micros;
    if (m_sinceBase.isValid()) m_sinceBase.restart();
}

void TestPlayer::seekTo(qint64 micros) {
    // A target before the start becomes 0: at 3 s, a relative seek of -5 s lands here as -2 s. The
    // signal carries the clamped value.
    setPositionSilently(std::max<qint64>(micros, 0));
    auto signal = QDBusMessage::createSignal(objectPath, playerInterface, QStringLiteral("Seeked"));
    signal << qlonglong(m_basePosition);
    m_bus.send(signal);
}

void TestPlayer::handleCall(const QString& method, const QString& arguments) {
    emit called(arguments.isEmpty() ? method : method + u' ' + arguments);
}

void TestPlayer::play() {
    handleCall(QStringLiteral("Play"));
    setStatus(QStringLiteral("Playing"));
}

void TestPlayer::pause() {
    handleCall(QStringLiteral("Pause"));
    setStatus(QStringLiteral("Paused"));
}

void TestPlayer::stop() {
    handleCall(QStringLiteral("Stop"));
    setStatus(QStringLiteral("Stopped"));
}

void TestPlayer::seekBy(qint64 offset) {
    handleCall(QStringLiteral("Seek"), QString::number(offset));
    seekTo(position() + offset);
}

void TestPlayer::setPosition(const QDBusObjectPath& track, qint64 micros) {
    handleCall(QStringLiteral("SetPosition"), track.path() + u' ' + QString::number(micros));
    const auto current = m_metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
    // A request for a track that is no longer current is reported but moves nothing, as MPRIS
    // asks.
    if (track.path() == current.path()) seekTo(micros);
}

void TestPlayer::announce(const QString& interface, const QVariantMap& changed) {
    auto signal = QDBusMessage::createSignal(objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                             QStringLiteral("PropertiesChanged"));
    // The last argument is the list of invalidated properties, empty because the new values are
    // sent along.
    signal << interface << changed << QStringList();
    m_bus.send(signal);
}
