#pragma once

// The shared services (preferences, now playing, status) over fakes: preferences in memory, a fake
// adapter stream the test writes to, a fake camera and a fake screen-sharing query. Header-only:
// its users link the service libraries themselves.

#include "FakeCameraDevices.h"
#include "ManualMainQueue.h"
#include "MemoryStore.h"
#include "NowPlayingFakes.h"
#include "nowplaying/NowPlayingService.h"
#include "prefs/Prefs.h"
#include "status/StatusMonitor.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <type_traits>

namespace velmora::test {

// What the status monitor watches from the start. Watched cameras are one device, not running.
enum class Watch { nothing, cameras, camerasAndScreens };

// `Queue` is ManualMainQueue (owned, virtual time) or `MainQueue&` (a real queue the rig is given).
// The helpers that run the queue exist only for ManualMainQueue.
template <typename Queue> struct BasicServicesRig {
    QTemporaryDir dir;
    Queue queue;
    MemoryStore store;
    Prefs prefs{store};
    FakeLauncher launcher;
    FakeCatalogue catalogue;
    FakeProcesses processes;
    BundlePaths paths = makeAdapterBundle(dir.path());
    NowPlayingService media{queue, prefs, store, launcher, catalogue, paths, processes};
    FakeCameraDevices cameras;
    FakeScreenWatcher screenWatcher;
    StatusMonitor status{queue, cameras, screenWatcher};

    explicit BasicServicesRig(Watch watch = Watch::camerasAndScreens) requires(!std::is_reference_v<Queue>) {
        start(watch);
    }
    BasicServicesRig(Queue given, Watch watch) requires std::is_reference_v<Queue> : queue(given) {
        start(watch);
    }
    BasicServicesRig(const BasicServicesRig&) = delete;
    BasicServicesRig& operator=(const BasicServicesRig&) = delete;

    // The adapter reports a track titled "Song", with `artwork` (base64) when given.
    void track(bool playing, const QString& artwork = {}) {
        QByteArray json =
            QByteArray(R"({"payload":{"title":"Song","playing":)") + (playing ? "true" : "false");
        if (!artwork.isEmpty()) json += ",\"artworkData\":\"" + artwork.toLatin1() + '"';
        launcher.write(json + "}}\n");
        queue.runPosted();
    }
    // The adapter reports that nothing plays any more.
    void noTrack() {
        launcher.write("{\"payload\":{}}\n");
        queue.runPosted();
    }
    void camera(bool on = true) {
        if (on)
            cameras.running.insert(1);
        else
            cameras.running.erase(1);
        cameras.fireRunning(1);
        queue.runPosted();
    }
    void screenShared(bool shared = true) {
        screenWatcher.present = shared;
        queue.advance(2.0); // the next poll
    }
    double now() const { return queue.now(); }

private:
    void start(Watch watch) {
        media.start();
        if (watch == Watch::nothing) return;
        cameras.devices = std::vector<CameraDevices::DeviceId>{1};
        status.setCameraMonitoring(true);
        if (watch == Watch::camerasAndScreens) status.setScreenMonitoring(true);
    }
};

using ServicesRig = BasicServicesRig<ManualMainQueue>;

} // namespace velmora::test
