#include "app/ControlCommand.h"

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>


namespace {

// Every argument is a control command's, except the choice of the panels' window system, which
// the application reads.
bool isControlCommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--panel=", 8) != 0) return true;
    return false;
}

} // namespace

// The program is small on purpose: a control command needs only libdbus, no Qt, so a key binding
// that runs it starts in a few milliseconds. The application, with Qt and everything it links, is
// a module beside it, loaded only to run it.
int main(int argc, char** argv) {
    if (isControlCommand(argc, argv)) return velmora::runControlCommand(argc, argv);

    // Before the module brings any thread, so that every thread inherits the mask and the signals
    // wait for the application's signalfd (SignalFdWatcher).
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    sigaddset(&termination, SIGINT);
    pthread_sigmask(SIG_BLOCK, &termination, nullptr);

    char exe[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path = length > 0 ? std::string(exe, size_t(length)) : std::string(argv[0]);
    path = path.substr(0, path.find_last_of('/') + 1) + "../lib/velmora/velmora-application.so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "velmora: cannot load the application: %s\n", dlerror());
        return 1;
    }
    using Run = int (*)(int, char**);
    const auto run = reinterpret_cast<Run>(dlsym(module, "velmora_run_application"));
    if (!run) {
        std::fprintf(stderr, "velmora: %s has no entry point\n", path.c_str());
        return 1;
    }
    return run(argc, argv);
}
