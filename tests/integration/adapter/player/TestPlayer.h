#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A scriptable MPRIS player on a given bus connection, for the tests and benchmarks. It behaves
// like a real player where the bridge can tell: the position advances while playing without any
// signal, Play/Pause/Stop change the status and announce it, Seek and SetPosition move the
// position and emit Seeked. Every method a client calls is reported through `called`.
class TestPlayer final : public QObject {
    Q_OBJECT
public:
    TestPlayer(const QDBusConnection& bus, const QString& nameSuffix, const QString& desktopEntry,
               QObject* parent = nullptr);

    // Exports the object, then takes the name (in that order, as a well-behaved player does).
    bool publish();
    QString busName() const { return QStringLiteral("org.mpris.MediaPlayer2.") + m_suffix; }

    // Replaces the metadata from a simple description: title, artist (a list or one string), album,
    // length (µs), artUrl, trackid. The position restarts at 0, as with a new track.
    void setTrack(const QVariantMap& description);
    void setStatus(const QString& status);
    void setRate(double rate);
    // Moves the position without a signal (a player's own clock drift); `seekTo` emits Seeked.
    void setPositionSilently(qint64 micros);
    void seekTo(qint64 micros);

    QString playbackStatus() const { return m_status; }
    QVariantMap metadata() const { return m_metadata; }
    qint64 position() const;
    double rate() const { return m_rate; }
    QString desktopEntry() const { return m_desktopEntry; }

    // Called by the adaptor for each method a client invokes.
    void handleCall(const QString& method, const QString& arguments = QString());
    void play();
    void pause();
    void stop();
    void seekBy(qint64 offset);
    void setPosition(const QDBusObjectPath& track, qint64 micros);

signals:
    void called(const QString& description);

private:
    void announce(const QString& interface, const QVariantMap& changed);

    QDBusConnection m_bus;
    QString m_suffix;
    QString m_desktopEntry;
    QString m_status = QStringLiteral("Stopped");
    QVariantMap m_metadata;
    double m_rate = 1.0;
    qint64 m_basePosition = 0;
    QElapsedTimer m_sinceBase; // runs while playing
};

class TestPlayerRootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(bool CanQuit READ no)
    Q_PROPERTY(bool CanRaise READ no)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)
public:
    explicit TestPlayerRootAdaptor(TestPlayer* player) : QDBusAbstractAdaptor(player), m_player(player) {}
    QString identity() const { return QStringLiteral("Test Player"); }
    QString desktopEntry() const { return m_player->desktopEntry(); }
    bool no() const { return false; }
    QStringList none() const { return {}; }
public slots:
    void Raise() { m_player->handleCall(QStringLiteral("Raise")); }
    void Quit() { m_player->handleCall(QStringLiteral("Quit")); }

private:
    TestPlayer* m_player;
};

class TestPlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ one)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ quarter)
    Q_PROPERTY(double MaximumRate READ four)
    Q_PROPERTY(bool CanGoNext READ yes)
    Q_PROPERTY(bool CanGoPrevious READ yes)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ yes)
    Q_PROPERTY(bool CanControl READ yes)
public:
    explicit TestPlayerAdaptor(TestPlayer* player) : QDBusAbstractAdaptor(player), m_player(player) {}
    QString playbackStatus() const { return m_player->playbackStatus(); }
    double rate() const { return m_player->rate(); }
    void setRate(double r) { m_player->handleCall(QStringLiteral("SetRate"), QString::number(r)); }
    QVariantMap metadata() const { return m_player->metadata(); }
    qlonglong position() const { return m_player->position(); }
    double one() const { return 1.0; }
    double quarter() const { return 0.25; }
    double four() const { return 4.0; }
    bool yes() const { return true; }
public slots:
    void Play() { m_player->play(); }
    void Pause() { m_player->pause(); }
    void PlayPause() {
        m_player->handleCall(QStringLiteral("PlayPause"));
        m_player->playbackStatus() == u"Playing" ? m_player->setStatus(QStringLiteral("Paused"))
                                                 : m_player->setStatus(QStringLiteral("Playing"));
    }
    void Stop() { m_player->stop(); }
    void Next() { m_player->handleCall(QStringLiteral("Next")); }
    void Previous() { m_player->handleCall(QStringLiteral("Previous")); }
    void Seek(qlonglong offset) { m_player->seekBy(offset); }
    void SetPosition(const QDBusObjectPath& track, qlonglong position) {
        m_player->setPosition(track, position);
    }
    void OpenUri(const QString& uri) { m_player->handleCall(QStringLiteral("OpenUri"), uri); }
signals:
    void Seeked(qlonglong position);

private:
    TestPlayer* m_player;
};
