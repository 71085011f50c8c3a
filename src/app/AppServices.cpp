#include "app/AppServices.h"

#include "app/Prefs.h"
#include "nowplaying/NowPlayingService.h"
#include "platform/QtMainQueue.h"
#include "platform/ScreenWatcher.h"
#include "platform/linux/LinuxCameraDevices.h"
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

StatusMonitor& createStatus(MainQueue& queue) {
    // The monitor's platform sources live as long as it does: for the whole run. No screen-sharing
    // query exists for this platform yet.
    auto* cameras = new LinuxCameraDevices();
    auto* screenWatcher = new MissingScreenWatcher();
    return *new StatusMonitor(queue, *cameras, *screenWatcher);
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
