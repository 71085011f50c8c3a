/*
 * Keeps one long-running adapter process streaming the current track and turns its updates into
 * properties with change signals. Output is parsed off the main thread by a StreamReader, then
 * posted to apply(), which sets the track, artwork and activity state. When the process ends,
 * handleTermination() schedules another launch with a growing delay until stop() is called.
 * Playback commands run as separate short processes; toggling and seeking also change the shown
 * track at once, and the next stream update replaces that guess.
 */
#include "nowplaying/NowPlayingService.h"

#include "nowplaying/AdapterCommand.h"
#include "platform/AppCatalogue.h"
#include "platform/ChildProcess.h"
#include "platform/KeyValueStore.h"
#include "platform/ProcessArguments.h"
#include "prefs/Prefs.h"

#include <QFileInfo>
#include <QPointer>

#include <cmath>
#include <limits>

namespace velmora {

namespace {
constexpr int kFailuresUntilUnavailable = 6;
constexpr double kLongestRestartDelay = 30.0;
constexpr int kIconPixels = 64;
constexpr qreal kIconScale = 2.0; // 64 pixels shown as 32 points
} // namespace

NowPlayingService::NowPlayingService(MainQueue& queue, Prefs& prefs, KeyValueStore& store,
                                     ChildProcessLauncher& launcher, AppCatalogue& catalogue,
                                     BundlePaths paths, ProcessArguments& processes, QObject* parent)
    : QObject(parent), m_queue(queue), m_prefs(prefs), m_store(store), m_launcher(launcher),
      m_catalogue(catalogue), m_paths(std::move(paths)), m_processes(processes) {
    // accentColor() is computed on demand from the tint and two preferences, so a change in any of
    // the three has to announce it.
    connect(this, &NowPlayingService::artworkTintChanged, this, &NowPlayingService::accentColorChanged);
    connect(&m_prefs, &Prefs::useArtworkColorChanged, this, &NowPlayingService::accentColorChanged);
    connect(&m_prefs, &Prefs::accentChanged, this, &NowPlayingService::accentColorChanged);
}

NowPlayingService::~NowPlayingService() = default;

QColor NowPlayingService::accentColor() const {
    if (m_prefs.useArtworkColor() && m_artworkTint) return *m_artworkTint;
    return color(m_prefs.accent());
}

std::optional<QString> NowPlayingService::scriptPath() const {
    return m_paths.pathForResource(adapter::scriptName, adapter::scriptType);
}

std::optional<QString> NowPlayingService::frameworkPath() const {
    const QString path = m_paths.privateFrameworksPath + u'/' + adapter::frameworkName;
    if (QFileInfo::exists(path)) return path;
    return std::nullopt;
}

void NowPlayingService::start() {
    // A second start() while the process runs does nothing. The stale adapter is dealt with before
    // launch(), which overwrites the stored process ID.
    if (m_process) return;
    m_isStopped = false;
    killStaleAdapter();
    launch();
}

// Clearing m_process makes the exit notice that follows terminate() be ignored, and m_isStopped
// keeps a restart that is already scheduled from launching.
void NowPlayingService::stop() {
    m_isStopped = true;
    if (m_process) {
        m_process->terminate();
        m_process.reset();
    }
    m_store.remove(streamHelperPIDKey);
}

void NowPlayingService::killStaleAdapter() {
    const qint64 pid = stored::toInteger(m_store.value(streamHelperPIDKey));
    if (pid <= 0 || pid > std::numeric_limits<qint32>::max()) return;
    const auto script = scriptPath();
    if (!script) return;
    // The system may have given the stored ID to an unrelated process since it was saved. Only a
    // process with an argument exactly equal to our script's path is terminated; the area holds
    // the arguments separated by NUL bytes.
    const auto area = m_processes.argumentArea(pid);
    if (!area) return;
    bool ours = false;
    for (const QByteArray& piece : area->split('\0')) {
        if (!piece.isEmpty() && QString::fromUtf8(piece) == *script) {
            ours = true;
            break;
        }
    }
    if (ours) m_processes.terminate(pid);
    m_store.remove(streamHelperPIDKey);
}

void NowPlayingService::launch() {
    const auto script = scriptPath();
    const auto framework = frameworkPath();
    if (!script || !framework) {
        qWarning("velmora: the now-playing adapter is not installed (looked in %s and %s); no track is shown",
                 qPrintable(m_paths.resourcesPath), qPrintable(m_paths.privateFrameworksPath));
        setAvailable(false);
        return;
    }

    // The handlers run on the launcher's thread; they reach the service only through posts, and
    // a post finds nothing once the service is gone. The reader lives in the output handler and
    // is released with it at end of file.
    MainQueue* queue = &m_queue;
    const QPointer<NowPlayingService> self(this);
    auto reader = std::make_shared<StreamReader>(
        [queue, self](StreamReader::Update update) {
            queue->post([self, update = std::move(update)] {
                if (self) self->apply(update);
            });
        },
        [queue] { return queue->wallNow(); });
    auto onOutput = [reader](QByteArrayView chunk) { reader->feed(chunk); };
    // What the adapter says on its standard error is passed on to ours.
    auto onError = [queue, self](QByteArrayView chunk) {
        queue->post([queue, self, bytes = chunk.toByteArray()] {
            if (self) self->m_adapterLog.take(bytes, queue->now());
        });
    };
    // Which process ended matters: the exit of one that was stopped must not touch its successor.
    const quint64 generation = ++m_generation;
    auto onExit = [queue, self, generation] {
        queue->post([self, generation] {
            if (self) self->handleTermination(generation);
        });
    };

    auto child = m_launcher.launch(adapter::perlPath,
                                   adapter::invocation(*script, *framework, adapter::streamArguments()),
                                   std::move(onOutput), std::move(onExit), std::move(onError));
    // No restart is scheduled when the launch itself fails. m_process stays empty, so a later
    // start() can try again.
    if (!child) {
        qWarning("velmora: cannot start the now-playing adapter (%s %s); no track is shown",
                 qPrintable(adapter::perlPath), qPrintable(*script));
        setAvailable(false);
        return;
    }
    m_process = std::move(child);
    // Saved so that a later start() can find this process if it was left running without stop().
    m_store.setValue(streamHelperPIDKey, m_process->pid());
}

void NowPlayingService::apply(const StreamReader::Update& update) {
    // An update proves that the adapter works, so the failure count and restart delay begin
    // afresh.
    m_restartDelay = 1.0;
    m_failures = 0;
    m_toldFailing = false;
    setAvailable(true);
    setInfo(update.info);
    if (update.artworkChanged) {
        setArtwork(update.artwork);
        setArtworkTint(update.tint);
    }
    refreshActivity();
}

// Needs m_info to be set already. A playing track shows the activity at once, no track hides it at
// once, and a pause hides it after lingerSeconds. Cancelling first keeps the job of an earlier
// pause from hiding a track that has resumed. A paused track never turns the activity on.
void NowPlayingService::refreshActivity() {
    m_lingerTask.cancel();
    if (!m_info) {
        setShowsActivity(false);
    } else if (m_info->isPlaying) {
        setShowsActivity(true);
    } else if (m_showsActivity) {
        m_lingerTask.start(m_queue, lingerSeconds, [self = QPointer<NowPlayingService>(this)] {
            if (self) self->setShowsActivity(false);
        });
    }
}

// After an update, exits in a row wait 1, 2, 4, 8, 16 and then 30 seconds. The sixth exit marks
// the service unavailable and, being the first with the full delay, logs the warning once;
// restarts go on regardless.
void NowPlayingService::handleTermination(quint64 generation) {
    if (!m_process || generation != m_generation) return; // stopped, or an earlier process
    m_process.reset();
    if (m_isStopped) return;
    if (++m_failures >= kFailuresUntilUnavailable) setAvailable(false);
    const double delay = m_restartDelay;
    m_restartDelay = std::min(delay * 2, kLongestRestartDelay);
    if (delay >= kLongestRestartDelay && !m_toldFailing) {
        m_toldFailing = true;
        const QString last = m_adapterLog.lastLine();
        qWarning("velmora: the now-playing adapter keeps failing; it is restarted every %g s. %s",
                 kLongestRestartDelay,
                 qPrintable(last.isEmpty() ? QStringLiteral("It printed nothing.")
                                           : QStringLiteral("It last printed: ") + last));
    }
    // The state is checked again after the delay, because stop() or start() may have run in the
    // meantime.
    m_queue.after(delay, this, [this] {
        if (!m_isStopped && !m_process) launch();
    });
}

// The command is chosen before setInfo() flips the state. Pausing fixes the position reached so
// far: 10 s at time 100, paused at 105 at normal speed, becomes 15 s at 105. Resuming at 200 keeps
// 15 s but moves the timestamp to 200, so the pause is not counted as playback.
void NowPlayingService::togglePlayPause() {
    const bool pause = m_info && m_info->isPlaying;
    if (m_info) {
        const double now = m_queue.wallNow();
        NowPlaying next = *m_info;
        if (next.isPlaying) next.elapsed = next.elapsedAt(now);
        next.timestamp = now;
        next.isPlaying = !next.isPlaying;
        setInfo(next);
        refreshActivity();
    }
    runCommand(pause ? adapter::pauseArguments() : adapter::playArguments());
}

void NowPlayingService::seek(double seconds) {
    if (!std::isfinite(seconds)) return;
    if (m_info) {
        NowPlaying next = *m_info;
        next.elapsed = seconds;
        // The new position holds from this moment, so elapsedAt() goes on from the target and not
        // from the old timestamp.
        next.timestamp = m_queue.wallNow();
        setInfo(next);
    }
    runCommand(adapter::seekArguments(seconds));
}

// With empty handlers nothing listens to the command's output or exit. m_process and the stored ID
// stay with the stream.
void NowPlayingService::runCommand(const QStringList& arguments) {
    const auto script = scriptPath();
    const auto framework = frameworkPath();
    if (!script || !framework) return;
    m_launcher.launch(adapter::perlPath, adapter::invocation(*script, *framework, arguments), {}, {});
}

QImage NowPlayingService::appIcon(const QString& appBundleID) {
    if (const auto it = m_iconCache.constFind(appBundleID); it != m_iconCache.constEnd()) return *it;
    const auto path = m_catalogue.applicationPath(appBundleID);
    // A failed lookup is not cached, so an application that becomes known later still gets its
    // icon. A blank icon is cached like a real one.
    if (!path) return {};
    QImage bitmap = m_catalogue.icon(*path, kIconPixels);
    if (bitmap.isNull()) { // an application without any icon shows none
        bitmap = QImage(kIconPixels, kIconPixels, QImage::Format_ARGB32_Premultiplied);
        bitmap.fill(Qt::transparent);
    }
    bitmap.setDevicePixelRatio(kIconScale);
    m_iconCache.insert(appBundleID, bitmap);
    return bitmap;
}

// Like the setters below, it stores the value before emitting, so slots read the new state, and
// stays silent when nothing changed.
void NowPlayingService::setInfo(const std::optional<NowPlaying>& v) {
    if (m_info == v) return;
    m_info = v;
    emit infoChanged();
}

void NowPlayingService::setArtwork(const QImage& v) {
    // Compares the identity of the image data, not its pixels: cheap, but the same cover decoded
    // twice counts as a change.
    if (m_artwork.cacheKey() == v.cacheKey()) return;
    m_artwork = v;
    emit artworkChanged();
}

void NowPlayingService::setArtworkTint(const std::optional<QColor>& v) {
    if (m_artworkTint == v) return;
    m_artworkTint = v;
    emit artworkTintChanged();
}

void NowPlayingService::setAvailable(bool v) {
    if (m_isAvailable == v) return;
    m_isAvailable = v;
    emit isAvailableChanged();
}

void NowPlayingService::setShowsActivity(bool v) {
    if (m_showsActivity == v) return;
    m_showsActivity = v;
    emit showsActivityChanged();
}

} // namespace velmora
