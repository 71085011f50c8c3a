#pragma once

// A notch model over a real now-playing service, status monitor and preferences with fake
// platform seams, on virtual time, for the views that read them.
#include "../nowplaying/ImageFixtures.h"
#include "FakeCameraDevices.h"
#include "ManualMainQueue.h"
#include "MemoryStore.h"
#include "NowPlayingFakes.h"
#include "app/Prefs.h"
#include "notch/NotchModel.h"
#include "nowplaying/NowPlayingService.h"
#include "status/StatusMonitor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace velmora::test {

struct Track {
    QString title = "Song";
    QString artist = "Band";
    bool playing = true;
    double duration = 200; // seconds
    double elapsed = 10;
    QColor artwork; // a solid square of this colour; none when invalid
};

struct NotchRig {
    QTemporaryDir dir;
    ManualMainQueue queue;
    MemoryStore store;
    Prefs prefs{store};
    FakeLauncher launcher;
    FakeCatalogue catalogue;
    FakeProcesses processes;
    BundlePaths paths = makeAdapterBundle(dir.path());
    NowPlayingService media{queue, prefs, store, launcher, catalogue, paths, processes};
    FakeCameraDevices cameras;
    FakeScreenWatcher screen;
    StatusMonitor status{queue, cameras, screen};
    NotchModel model{media, status, prefs, queue};

    NotchRig() {
        media.start();
        cameras.devices = std::vector<CameraDevices::DeviceId>{1};
        status.setCameraMonitoring(true);
        status.setScreenMonitoring(true);
    }
    // The adapter reports `t` as playing now.
    void play(const Track& t) {
        QJsonObject payload{{"title", t.title},
                            {"artist", t.artist},
                            {"playing", t.playing},
                            {"durationMicros", qint64(t.duration * 1e6)},
                            {"elapsedTimeMicros", qint64(t.elapsed * 1e6)},
                            {"timestampEpochMicros", qint64(queue.wallNow() * 1e6)},
                            {"playbackRate", 1}};
        if (t.artwork.isValid()) payload["artworkData"] = artworkText(solidImage(64, 64, t.artwork));
        launcher.write(QJsonDocument(QJsonObject{{"payload", payload}}).toJson(QJsonDocument::Compact) +
                       "\n");
        queue.runPosted();
    }
    // The adapter reports that nothing plays any more.
    void stop() {
        launcher.write("{\"payload\":{}}\n");
        queue.runPosted();
    }
    void camera() {
        cameras.running.insert(1);
        cameras.fireRunning(1);
        queue.runPosted();
    }
    void screenShared() {
        screen.present = true;
        queue.advance(2.0);
    }
    double now() const { return queue.now(); }
};

} // namespace velmora::test
