#include "app/ControlCommand.h"

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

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

    // The module's place is relative to this program's (the build tree's stage or the install).
    char path[PATH_MAX] = {};
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) length = ssize_t(std::snprintf(path, sizeof path, "%s", argv[0]));
    path[std::min(size_t(length), sizeof path - 1)] = '\0';
    char* slash = std::strrchr(path, '/');
    const size_t dir = slash ? size_t(slash - path + 1) : 0;
    constexpr const char module_name[] = "../lib/velmora/velmora-application.so";
    if (dir + sizeof module_name > sizeof path) {
        std::fprintf(stderr, "velmora: the program's path is too long\n");
        return 1;
    }
    std::memcpy(path + dir, module_name, sizeof module_name);
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "velmora: cannot load the application: %s\n", dlerror());
        return 1;
    }
    using Run = int (*)(int, char**);
    const auto run = reinterpret_cast<Run>(dlsym(module, "velmora_run_application"));
    if (!run) {
        std::fprintf(stderr, "velmora: %s has no entry point\n", path);
        return 1;
    }
    return run(argc, argv);
}
