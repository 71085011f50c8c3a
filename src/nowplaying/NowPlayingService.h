#pragma once

#include "nowplaying/AdapterLog.h"
#include "nowplaying/NowPlaying.h"
#include "nowplaying/StreamReader.h"
#include "platform/MainQueue.h"
#include "prefs/BundlePaths.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace velmora {

class AppCatalogue;
class ChildProcess;
class ChildProcessLauncher;
class KeyValueStore;
class Prefs;
class ProcessArguments;

// The one owner of the now-playing state: runs the adapter's stream process, publishes what it
// reports, restarts it when it dies, sends playback commands and caches application icons.
// Main thread only. Images are QImages compared by identity (cacheKey); a null image is "none".
class NowPlayingService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<velmora::NowPlaying> info READ info NOTIFY infoChanged)
    Q_PROPERTY(QImage artwork READ artwork NOTIFY artworkChanged)
    Q_PROPERTY(std::optional<QColor> artworkTint READ artworkTint NOTIFY artworkTintChanged)
    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY isAvailableChanged)
    Q_PROPERTY(bool showsActivity READ showsActivity NOTIFY showsActivityChanged)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY accentColorChanged)

public:
    // The key that remembers the stream process of this or an earlier run.
    static constexpr QLatin1String streamHelperPIDKey{"streamHelperPID"};
    // How long the music activity stays after playback pauses, in seconds.
    static constexpr double lingerSeconds = 4.0;

    // `store` holds "streamHelperPID": the program's own state, not the user's settings. Everything
    // passed by reference must outlive the service.
    NowPlayingService(MainQueue& queue, Prefs& prefs, KeyValueStore& store, ChildProcessLauncher& launcher,
                      AppCatalogue& catalogue, BundlePaths paths, ProcessArguments& processes,
                      QObject* parent = nullptr);
    ~NowPlayingService() override;

    const std::optional<NowPlaying>& info() const { return m_info; }
    // Sized in points equal to its pixels; null when there is no artwork.
    const QImage& artwork() const { return m_artwork; }
    std::optional<QColor> artworkTint() const { return m_artworkTint; }
    bool isAvailable() const { return m_isAvailable; }
    bool showsActivity() const { return m_showsActivity; }
    // The colour of music UI: the artwork's tint when the user wants it and there is one, else the
    // chosen accent.
    QColor accentColor() const;

    // Starts the stream adapter unless it runs; removes one left over from an earlier run first.
    void start();
    // Stops the stream adapter; no restarts until the next start.
    void stop();
    // Pauses a playing track, plays otherwise; the published track changes at once.
    void togglePlayPause();
    // Moves playback to `seconds`; the published position changes at once.
    void seek(double seconds);
    // Runs one adapter command, e.g. {"send", "4"}; fire and forget.
    void runCommand(const QStringList& arguments);
    // The application's icon, 32 × 32 points backed by 64 × 64 pixels; null when no installed
    // application has this identifier.
    QImage appIcon(const QString& appBundleID);

signals:
    void infoChanged();
    void artworkChanged();
    void artworkTintChanged();
    void isAvailableChanged();
    void showsActivityChanged();
    void accentColorChanged();

private:
    std::optional<QString> scriptPath() const;
    std::optional<QString> frameworkPath() const;
    void killStaleAdapter();
    void launch();
    void apply(const StreamReader::Update& update);
    void refreshActivity();
    void handleTermination(quint64 generation);

    void setInfo(const std::optional<NowPlaying>& v);
    void setArtwork(const QImage& v);
    void setArtworkTint(const std::optional<QColor>& v);
    void setAvailable(bool v);
    void setShowsActivity(bool v);

    MainQueue& m_queue;
    Prefs& m_prefs;
    KeyValueStore& m_store;
    ChildProcessLauncher& m_launcher;
    AppCatalogue& m_catalogue;
    BundlePaths m_paths;
    ProcessArguments& m_processes;

    std::optional<NowPlaying> m_info;
    QImage m_artwork;
    std::optional<QColor> m_artworkTint;
    bool m_isAvailable = true;
    bool m_showsActivity = false;
    std::shared_ptr<ChildProcess> m_process;
    quint64 m_generation = 0; // counts launches, to tell which process an exit report is about
    bool m_isStopped = true;
    double m_restartDelay = 1.0;
    int m_failures = 0;
    bool m_toldFailing = false; // "keeps failing" was said since the last update
    AdapterLog m_adapterLog;
    KeptJob m_lingerTask;
    QHash<QString, QImage> m_iconCache;
};

} // namespace velmora
