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

const char* programName = "velmora"; // argv[0], where /proc cannot tell our path

// Opens the application module beside this program (the build tree's stage or the install); null
// after saying why it could not.
void* openApplicationModule() {
    char path[PATH_MAX] = {};
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) length = ssize_t(std::snprintf(path, sizeof path, "%s", programName));
    path[std::min(size_t(length), sizeof path - 1)] = '\0';
    char* slash = std::strrchr(path, '/');
    const size_t dir = slash ? size_t(slash - path + 1) : 0;
    constexpr const char module_name[] = "../lib/velmora/velmora-application.so";
    if (dir + sizeof module_name > sizeof path) {
        std::fprintf(stderr, "velmora: the program's path is too long\n");
        return nullptr;
    }
    std::memcpy(path + dir, module_name, sizeof module_name);
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) std::fprintf(stderr, "velmora: cannot load the application: %s\n", dlerror());
    return module;
}

// An entry of the module by name, or null after saying why.
void* moduleEntry(const char* name) {
    void* module = openApplicationModule();
    if (!module) return nullptr;
    void* entry = dlsym(module, name);
    if (!entry) std::fprintf(stderr, "velmora: the application has no entry %s\n", name);
    return entry;
}

// With no instance running, the module changes the level itself.
int pressWithoutInstance(const char* key, bool fine) {
    using Press = int (*)(const char*, int);
    const auto press = reinterpret_cast<Press>(moduleEntry("velmora_press_without_instance"));
    return press ? press(key, fine) : 1;
}

} // namespace

// The program is small on purpose: a control command needs only libdbus, no Qt, so a key binding
// that runs it starts in a few milliseconds. The application, with Qt and everything it links, is
// a module beside it, loaded only to run it (or to press a key when no instance runs).
int main(int argc, char** argv) {
    if (argc > 0 && argv[0]) programName = argv[0];
    if (isControlCommand(argc, argv)) return velmora::runControlCommand(argc, argv, pressWithoutInstance);

    // Before the module brings any thread, so that every thread inherits the mask and the signals
    // wait for the application's signalfd (SignalFdWatcher).
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    sigaddset(&termination, SIGINT);
    pthread_sigmask(SIG_BLOCK, &termination, nullptr);

    using Run = int (*)(int, char**);
    const auto run = reinterpret_cast<Run>(moduleEntry("velmora_run_application"));
    return run ? run(argc, argv) : 1;
}
