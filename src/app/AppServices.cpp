#include "app/AppServices.h"

#include "app/Prefs.h"
#include "nowplaying/NowPlayingService.h"
#include "platform/QtMainQueue.h"
#include "platform/ScreenWatcher.h"
#include "platform/linux/LinuxCameraDevices.h"
#include "platform/linux/PipeWireScreenWatcher.h"
#include "platform/linux/PosixSpawnLauncher.h"
#include "platform/linux/ProcCmdlineArguments.h"
#include "platform/linux/XdgAppCatalogue.h"
#include "status/StatusMonitor.h"

#include <QCoreApplication>

namespace velmora {
namespace {

NowPlayingService& createMedia(MainQueue& queue, Prefs& prefs) {
    // Like the service, its platform parts live until the process ends. The launcher's thread posts
    // to the main queue, so it stops before the event loop's objects are torn down.
    auto* launcher = new PosixSpawnLauncher();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [launcher] { launcher->shutdown(); });
    return *new NowPlayingService(queue, prefs, prefs.store(), *launcher, *new XdgAppCatalogue(),
                                  BundlePaths::forExecutable(), *new ProcCmdlineArguments());
}

ScreenWatcher* createScreenWatcher() {
    // PipeWire when its library works and a daemon answers, or when a daemon that starts after us
    // (a session whose services start in any order) will be noticed as it comes; otherwise there
    // is no way to tell.
    auto pipeWire = PipeWireScreenWatcher::create();
    if (pipeWire && (pipeWire->isConnected() || pipeWire->watchesForDaemon())) return pipeWire.release();
    return new MissingScreenWatcher();
}

StatusMonitor& createStatus(MainQueue& queue) {
    // The monitor's platform sources live as long as it does: for the whole run.
    auto* cameras = new LinuxCameraDevices();
    return *new StatusMonitor(queue, *cameras, *createScreenWatcher());
}

} // namespace

AppServices::AppServices()
    : queue(QtMainQueue::shared()), prefs(Prefs::shared()), media(createMedia(queue, prefs)),
      status(createStatus(queue)) {}

AppServices& AppServices::shared() {
    // Never destroyed: services live until the process ends, whatever order statics die in.
    static AppServices* services = new AppServices();
    return *services;
}

} // namespace velmora
