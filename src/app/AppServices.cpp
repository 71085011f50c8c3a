#include "app/AppServices.h"

#include "app/Prefs.h"
#include "platform/QtMainQueue.h"

namespace velmora {

AppServices::AppServices() : queue(QtMainQueue::shared()), prefs(Prefs::shared()) {}

AppServices& AppServices::shared() {
    // Never destroyed: services live until the process ends, whatever order statics die in.
    static AppServices* services = new AppServices();
    return *services;
}

} // namespace velmora
