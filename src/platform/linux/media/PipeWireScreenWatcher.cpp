/*
 * Keeps two atomic flags current for the owner: whether a PipeWire daemon is connected, and
 * whether its graph shows the screen being watched. create() loads the client library, starts a
 * PipeWire thread and makes the first connection under that thread's lock. From then on callbacks
 * on the thread feed nodes and links into the graph and publish the result. When the connection
 * breaks, an event takes it down outside the failing callback, and a timer or a change in the
 * socket's directory leads to the next attempt. Other threads must hold the lock to touch the
 * loop's state.
 */
#include "platform/linux/media/PipeWireScreenWatcher.h"

#include "platform/DeferredScreenWatcher.h"
#include "platform/linux/media/ScreenCastNodes.h"

#include <pipewire/pipewire.h>

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

using namespace std::chrono_literals;

// Quick retries after the socket appeared (it may exist a moment before the daemon accepts, or be
// left behind by a daemon that died); afterwards the next change in the directory wakes us.
constexpr int quickRetries = 5;
constexpr auto firstQuickRetry = 50ms;
// Without a directory to watch, only waiting helps: 1, 2, 4 … 30 s.
constexpr auto firstSlowRetry = 1s;
constexpr auto slowestRetry = 30s;

} // namespace

// Works out from the environment where the daemon's socket should be. An absolute PIPEWIRE_REMOTE
// is split at its last slash: /run/pw/main gives the directory /run/pw and the name main.
// Otherwise the first of the three variables that is set and not empty gives the directory. With
// none the directory stays empty, and connect() leaves the search to the library.
PipeWireScreenWatcher::SocketPlace PipeWireScreenWatcher::daemonSocket() {
    const char* remote = std::getenv("PIPEWIRE_REMOTE");
    std::string name = remote && *remote ? remote : "pipewire-0";
    if (name.front() == '/') {
        const auto slash = name.rfind('/');
        // At least one character is kept, so /main gives / as its directory and not an empty
        // string, which would mean that none is known.
        return {name.substr(0, std::max<size_t>(slash, 1)), name.substr(slash + 1)};
    }
    for (const char* variable : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR", "USERPROFILE"}) {
        const char* dir = std::getenv(variable);
        if (dir && *dir) return {dir, name};
    }
    return {{}, name};
}

namespace {

// The client library is loaded when the first watcher starts, not with the program: a session
// without PipeWire never needs it, and linked it would hold about 0.4 MB of every process.
#define VELMORA_PIPEWIRE_FUNCTIONS(F)                                                                        \
    F(pw_context_connect)                                                                                    \
    F(pw_context_destroy)                                                                                    \
    F(pw_context_new)                                                                                        \
    F(pw_core_disconnect)                                                                                    \
    F(pw_init)                                                                                               \
    F(pw_properties_new)                                                                                     \
    F(pw_proxy_destroy)                                                                                      \
    F(pw_thread_loop_destroy)                                                                                \
    F(pw_thread_loop_get_loop)                                                                               \
    F(pw_thread_loop_lock)                                                                                   \
    F(pw_thread_loop_new)                                                                                    \
    F(pw_thread_loop_start)                                                                                  \
    F(pw_thread_loop_stop)                                                                                   \
    F(pw_thread_loop_unlock)

// One pointer per listed function, typed by the header's own declaration, so a new function only
// has to be added to the list. Calls such as pw_loop_add_io() are not listed because the headers
// supply them as macros or inline code.
struct PipeWire {
#define VELMORA_PIPEWIRE_POINTER(name) decltype(&::name) name = nullptr;
    VELMORA_PIPEWIRE_FUNCTIONS(VELMORA_PIPEWIRE_POINTER)
#undef VELMORA_PIPEWIRE_POINTER
};

// The library's functions, initialised, or null when it cannot be loaded. Kept to the end: its
// threads and plugins cannot be unloaded.
const PipeWire* pw() {
    // A function-local static is initialised once even with concurrent callers. A failed load is
    // remembered as null as well and not tried again.
    static const PipeWire* const loaded = []() -> const PipeWire* {
        void* library = dlopen("libpipewire-0.3.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        static PipeWire functions;
        // One missing function makes the whole result null, so whoever gets a pointer from pw()
        // may call every member without checking it.
        bool complete = true;
#define VELMORA_PIPEWIRE_LOOKUP(name)                                                                        \
    functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                             \
    complete = complete && functions.name;
        VELMORA_PIPEWIRE_FUNCTIONS(VELMORA_PIPEWIRE_LOOKUP)
#undef VELMORA_PIPEWIRE_LOOKUP
        if (!complete) return nullptr;
        // Must run before any other function of the library is used.
        functions.pw_init(nullptr, nullptr);
        return &functions;
    }();
    return loaded;
}

// A null dict gives no properties, and items that lack a key or a value are skipped.
ScreenCastNodes::Properties toProperties(const spa_dict* dict) {
    ScreenCastNodes::Properties properties;
    if (!dict) return properties;
    for (uint32_t i = 0; i < dict->n_items; ++i)
        if (dict->items[i].key && dict->items[i].value)
            properties.emplace(dict->items[i].key, dict->items[i].value);
    return properties;
}

ScreenCastNodes::State toState(pw_node_state state) {
    switch (state) {
    case PW_NODE_STATE_ERROR:
        return ScreenCastNodes::State::error;
    case PW_NODE_STATE_CREATING:
        return ScreenCastNodes::State::creating;
    case PW_NODE_STATE_SUSPENDED:
        return ScreenCastNodes::State::suspended;
    case PW_NODE_STATE_IDLE:
        return ScreenCastNodes::State::idle;
    case PW_NODE_STATE_RUNNING:
        return ScreenCastNodes::State::running;
    }
    // A value that none of the cases names counts as an error.
    return ScreenCastNodes::State::error;
}

// Splits a wait into whole seconds and the remaining nanoseconds, since timespec wants the second
// part below one second: 1.5 s becomes {1, 500000000}.
timespec after(std::chrono::nanoseconds wait) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    return {time_t(seconds.count()), long((wait - seconds).count())};
}

} // namespace

// Everything below runs on PipeWire's thread, or under its lock.
struct PipeWireScreenWatcher::Loop {
    // Ties one bound node to its listener. PipeWire keeps pointers to the hook and to this object,
    // so it lives behind a unique_ptr and must not be copied or moved while the listener is
    // attached.
    struct NodeWatch {
        Loop* loop;
        uint32_t id;
        pw_proxy* proxy;
        spa_hook listener;
    };

    PipeWireScreenWatcher& owner;
    SocketPlace place;
    pw_thread_loop* thread = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    spa_hook coreListener{};
    pw_registry* registry = nullptr;
    spa_hook registryListener{};
    // Keyed by the node's global id. The proxy is not released by the destructor: remove the hook
    // and destroy the proxy before erasing an entry.
    std::map<uint32_t, std::unique_ptr<NodeWatch>> nodeWatches;
    ScreenCastNodes graph;

    spa_source* lost = nullptr;  // signalled from the connection's error callback
    spa_source* retry = nullptr; // the retry timer
    spa_source* socketDir = nullptr;
    int dirWatch = -1;
    // Attempts since the daemon last answered or its socket last changed; scheduleRetry() derives
    // the wait from it.
    int retries = 0;

    Loop(PipeWireScreenWatcher& watcher, SocketPlace socket) : owner(watcher), place(std::move(socket)) {}

    pw_loop* loop() const { return pw()->pw_thread_loop_get_loop(thread); }

    // The relaxed store carries this one value only; a reader on another thread must not conclude
    // anything about other data from it.
    void publish() { owner.m_watched.store(graph.isScreenWatched(), std::memory_order_relaxed); }

    void watchSocketDir() {
        if (place.dir.empty()) return;
        const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0) return;
        // IN_ATTRIB also reports a change of mode or owner on a socket that already exists, which
        // can be what makes it usable. IN_ONLYDIR makes the call fail if the path is not a
        // directory.
        dirWatch =
            ::inotify_add_watch(fd, place.dir.c_str(), IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_ONLYDIR);
        if (dirWatch < 0) {
            ::close(fd);
            return;
        }
        // The true hands the descriptor to the source, which closes it when it is destroyed.
        socketDir = pw_loop_add_io(loop(), fd, SPA_IO_IN, true, &Loop::onDirEvents, this);
    }

    static void onDirEvents(void* data, int fd, uint32_t) {
        auto* self = static_cast<Loop*>(data);
        bool socketChanged = false;
        bool dirGone = false;
        alignas(inotify_event) char buffer[4096];
        // Reads everything pending before acting, so a burst of changes leads to at most one
        // connection attempt.
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                break;
            }
            // One read can return several events, each a header followed by event.len bytes of
            // padded name. With a 16-byte header and a len of 16, the next event starts 32 bytes
            // on.
            for (ssize_t offset = 0; offset + ssize_t(sizeof(inotify_event)) <= n;) {
                inotify_event event;
                std::memcpy(&event, buffer + offset, sizeof event);
                const char* name = buffer + offset + sizeof event;
                offset += ssize_t(sizeof event + event.len);
                // The kernel sends IN_IGNORED when it has dropped the watch, for instance after
                // the directory was deleted.
                if (event.mask & IN_IGNORED)
                    dirGone = true;
                else if (event.len && self->place.name == name)
                    socketChanged = true;
            }
        }
        if (dirGone) {
            // The directory went away: from now on only waiting helps.
            pw_loop_destroy_source(self->loop(), self->socketDir);
            // Null switches scheduleRetry() to the slow waits and makes watchesForDaemon() answer
            // false.
            self->socketDir = nullptr;
            self->dirWatch = -1;
            // While a connection is up nothing needs doing; if it breaks later, onLost() schedules
            // the retry.
            if (!self->core) self->scheduleRetry();
        } else if (socketChanged && !self->core) {
            // A changed socket gets the full set of quick retries again, even if the earlier ones
            // were used up.
            self->retries = 0;
            self->connect();
        }
    }

    void scheduleRetry() {
        std::chrono::nanoseconds wait;
        if (socketDir) {
            if (retries >= quickRetries) return; // the directory will tell
            // Attempts 0 to 4 wait 50, 100, 200, 400 and 800 ms.
            wait = firstQuickRetry * (1 << retries);
        } else {
            // The exponent stops at 5 to keep the shift in range however long the daemon stays
            // away; 32 s is already above the limit, so the wait stays at 30 s.
            wait = std::min<std::chrono::nanoseconds>(firstSlowRetry * (1 << std::min(retries, 5)),
                                                      slowestRetry);
        }
        ++retries;
        timespec value = after(wait);
        // Without an interval the timer fires once, and false makes the value relative to now.
        pw_loop_update_timer(loop(), retry, &value, nullptr, false);
    }

    static void onRetry(void* data, uint64_t) { static_cast<Loop*>(data)->connect(); }

    void connect() {
        // The timer and the directory can both ask for a connection. A timer still armed when the
        // directory has already led to one ends here.
        if (core) return;
        // The socket found at start, whatever the environment says by now.
        pw_properties* properties = nullptr;
        if (!place.dir.empty())
            properties =
                pw()->pw_properties_new(PW_KEY_REMOTE_NAME, (place.dir + '/' + place.name).c_str(), nullptr);
        // The library takes ownership of properties, so they are not freed here.
        core = pw()->pw_context_connect(context, properties, 0);
        if (!core) {
            scheduleRetry();
            return;
        }
        // Static because the listener keeps a pointer to this table, not a copy; the same holds
        // for the registry and node tables.
        static const pw_core_events coreEvents = [] {
            pw_core_events events{};
            events.version = PW_VERSION_CORE_EVENTS;
            events.error = &Loop::onCoreError;
            return events;
        }();
        pw_core_add_listener(core, &coreListener, &coreEvents, this);
        registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
        static const pw_registry_events registryEvents = [] {
            pw_registry_events events{};
            events.version = PW_VERSION_REGISTRY_EVENTS;
            events.global = &Loop::onGlobal;
            events.global_remove = &Loop::onGlobalRemove;
            return events;
        }();
        pw_registry_add_listener(registry, &registryListener, &registryEvents, this);
        // Set as soon as the connection object exists, while retries is reset only when the first
        // global arrives. A daemon that accepts and then dies therefore still uses up the quick
        // retries.
        owner.m_connected.store(true, std::memory_order_relaxed);
    }

    // Goes back to the state before connect(), from the leaves up: node proxies, registry, core,
    // because the proxies belong to the core's connection. Each listener comes off before its
    // object is destroyed, so no callback arrives halfway. With no connection it only resets the
    // graph and the flags, which the destructor relies on.
    void disconnect() {
        for (auto& [id, watch] : nodeWatches) {
            spa_hook_remove(&watch->listener);
            pw()->pw_proxy_destroy(watch->proxy);
        }
        nodeWatches.clear();
        if (registry) {
            spa_hook_remove(&registryListener);
            pw()->pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
            registry = nullptr;
        }
        if (core) {
            spa_hook_remove(&coreListener);
            pw()->pw_core_disconnect(core);
            core = nullptr;
        }
        // With the graph emptied, publish() computes the flag afresh, so nodes and links of the
        // old connection no longer count.
        graph = {};
        owner.m_connected.store(false, std::memory_order_relaxed);
        publish();
    }

    static void onCoreError(void* data, uint32_t id, int, int res, const char*) {
        // The connection itself failed (the daemon is gone): end it outside this callback, which
        // belongs to the connection.
        auto* self = static_cast<Loop*>(data);
        // Only a broken pipe on the core object means that the connection is gone; other errors
        // leave it up.
        if (id == PW_ID_CORE && res == -EPIPE) pw_loop_signal_event(self->loop(), self->lost);
    }

    static void onLost(void* data, uint64_t) {
        auto* self = static_cast<Loop*>(data);
        // A signal that arrives after the connection was already taken down has nothing left to
        // do.
        if (!self->core) return;
        self->disconnect();
        self->scheduleRetry();
    }

    // Runs for the objects that exist when the registry is bound and for those that appear later.
    // It keeps links and video source nodes, and ignores the rest.
    static void onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t,
                         const spa_dict* props) {
        auto* self = static_cast<Loop*>(data);
        self->retries = 0; // the daemon answers
        if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
            const char* output = props ? spa_dict_lookup(props, PW_KEY_LINK_OUTPUT_NODE) : nullptr;
            if (!output) return;
            // Stores the node a link comes from under the link's own id: link 52 with output node
            // "47" gives links[52] = 47.
            self->graph.links[id] = uint32_t(std::strtoul(output, nullptr, 10));
            self->publish();
        } else if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
            const char* mediaClass = props ? spa_dict_lookup(props, PW_KEY_MEDIA_CLASS) : nullptr;
            if (!mediaClass || !ScreenCastNodes::isVideoSourceClass(mediaClass)) return;
            // The full properties and the state come with the node's info.
            auto* proxy =
                static_cast<pw_proxy*>(pw_registry_bind(self->registry, id, type, PW_VERSION_NODE, 0));
            if (!proxy) return;
            auto watch = std::make_unique<NodeWatch>(NodeWatch{self, id, proxy, {}});
            static const pw_node_events nodeEvents = [] {
                pw_node_events events{};
                events.version = PW_VERSION_NODE_EVENTS;
                events.info = &Loop::onNodeInfo;
                return events;
            }();
            pw_node_add_listener(reinterpret_cast<pw_node*>(proxy), &watch->listener, &nodeEvents,
                                 watch.get());
            // A first entry from the registry's properties; onNodeInfo() fills in the state and
            // replaces the properties when they are reported as changed.
            self->graph.nodes[id].properties = toProperties(props);
            // Moving the unique_ptr leaves the NodeWatch where it is, so the pointers given to the
            // listener stay valid.
            self->nodeWatches[id] = std::move(watch);
            self->publish();
        }
    }

    static void onGlobalRemove(void* data, uint32_t id) {
        auto* self = static_cast<Loop*>(data);
        if (const auto it = self->nodeWatches.find(id); it != self->nodeWatches.end()) {
            // The hook is part of the NodeWatch, so it has to be unlinked before erase() frees
            // that memory.
            spa_hook_remove(&it->second->listener);
            pw()->pw_proxy_destroy(it->second->proxy);
            self->nodeWatches.erase(it);
        }
        // The id belongs to a node, a link or something not tracked. erase() returns 0 for an
        // absent key, so the sum tells whether the graph changed.
        const bool changed = self->graph.nodes.erase(id) + self->graph.links.erase(id) > 0;
        if (changed) self->publish();
    }

    static void onNodeInfo(void* data, const pw_node_info* info) {
        auto* watch = static_cast<NodeWatch*>(data);
        auto& node = watch->loop->graph.nodes[watch->id];
        // The properties are replaced only when the mask reports a change, while the state is
        // taken from every info event.
        if (info->change_mask & PW_NODE_CHANGE_MASK_PROPS) node.properties = toProperties(info->props);
        node.state = toState(info->state);
        watch->loop->publish();
    }
};

std::unique_ptr<PipeWireScreenWatcher> PipeWireScreenWatcher::create() {
    return create(daemonSocket());
}

// Returns null when the library, the thread or the context is not to be had, but not when the
// daemon is absent: then connect() has already scheduled a retry. On an early return the
// destructor cleans up, going by which members are still null.
std::unique_ptr<PipeWireScreenWatcher> PipeWireScreenWatcher::create(SocketPlace place) {
    if (!pw()) return nullptr;
    std::unique_ptr<PipeWireScreenWatcher> watcher(new PipeWireScreenWatcher(std::move(place)));
    auto& d = *watcher->m_loop;
    d.thread = pw()->pw_thread_loop_new("velmora-screen", nullptr);
    if (!d.thread) return nullptr;
    d.context = pw()->pw_context_new(d.loop(), nullptr, 0);
    if (!d.context || pw()->pw_thread_loop_start(d.thread) < 0) return nullptr;

    // The thread is running from here on, so adding sources and connecting needs its lock.
    pw()->pw_thread_loop_lock(d.thread);
    // Both sources must exist before connect(), which arms the timer when it fails. The directory
    // is watched before the first attempt too, so a socket created in between is noticed and a
    // failure gets the quick waits.
    d.lost = pw_loop_add_event(d.loop(), &Loop::onLost, &d);
    d.retry = pw_loop_add_timer(d.loop(), &Loop::onRetry, &d);
    d.watchSocketDir();
    d.connect();
    pw()->pw_thread_loop_unlock(d.thread);
    return watcher;
}

PipeWireScreenWatcher::PipeWireScreenWatcher(SocketPlace place)
    : m_loop(std::make_unique<Loop>(*this, std::move(place))) {}

// Also runs for a watcher that create() gave up halfway, hence the checks for null.
PipeWireScreenWatcher::~PipeWireScreenWatcher() {
    auto& d = *m_loop;
    if (d.thread) {
        pw()->pw_thread_loop_lock(d.thread);
        if (d.context) d.disconnect();
        for (spa_source* source : {d.lost, d.retry, d.socketDir})
            if (source) pw_loop_destroy_source(d.loop(), source);
        pw()->pw_thread_loop_unlock(d.thread);
        // The lock must be released first: stopping waits for the thread to end, and the thread
        // may itself be waiting for the lock.
        pw()->pw_thread_loop_stop(d.thread);
    }
    // The context uses the thread's loop, so it goes before the loop does.
    if (d.context) pw()->pw_context_destroy(d.context);
    if (d.thread) pw()->pw_thread_loop_destroy(d.thread);
}

// Puts off loading the client library: the check only asks whether the socket's path exists, and
// create() runs from the second function. That call looks at the environment again and does not
// reuse the path found here. Without an existing directory for the socket the result is a
// MissingScreenWatcher.
std::unique_ptr<ScreenWatcher> PipeWireScreenWatcher::createWhenDaemonAppears() {
    const SocketPlace socket = daemonSocket();
    struct stat dir {};
    if (socket.dir.empty() || ::stat(socket.dir.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode))
        return std::make_unique<MissingScreenWatcher>();
    const std::string path = socket.dir + '/' + socket.name;
    return std::make_unique<DeferredScreenWatcher>(
        [path] { return ::access(path.c_str(), F_OK) == 0; },
        []() -> std::unique_ptr<ScreenWatcher> { return create(); });
}

// Takes the lock because the PipeWire thread clears socketDir when the directory goes away. False
// means that only the slow timer looks for the daemon.
bool PipeWireScreenWatcher::watchesForDaemon() const {
    pw()->pw_thread_loop_lock(m_loop->thread);
    const bool watching = m_loop->socketDir != nullptr;
    pw()->pw_thread_loop_unlock(m_loop->thread);
    return watching;
}

} // namespace velmora
