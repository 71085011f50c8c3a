#include "platform/linux/kernel/LinuxCameraDevices.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace velmora {

namespace {

constexpr std::string_view devicePrefix = "video";

// "video<N>" with N in canonical decimal form (no leading zeros, so that every id has one name).
std::optional<CameraDevices::DeviceId> parseDeviceName(std::string_view name) {
    if (!name.starts_with(devicePrefix)) return std::nullopt;
    const std::string_view digits = name.substr(devicePrefix.size());
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    CameraDevices::DeviceId id = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return id;
}

bool isAllDigits(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// A directory descriptor that closes itself.
class DirFd {
public:
    DirFd(int dirFd, const char* path) : m_fd(::openat(dirFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~DirFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    DirFd(const DirFd&) = delete;
    DirFd& operator=(const DirFd&) = delete;
    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Calls fn(name, d_type) for each entry of an open directory until fn answers false. Reads the
// entries straight from the kernel: a /proc scan opens hundreds of directories, and this keeps
// each to two system calls without allocating.
template <typename Fn> void forEachEntry(int dirFd, Fn&& fn) {
    alignas(8) char buffer[8192];
    for (;;) {
        const ssize_t n = ::getdents64(dirFd, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        for (ssize_t offset = 0; offset < n;) {
            dirent64 entry;
            std::memcpy(&entry, buffer + offset, offsetof(dirent64, d_name));
            const char* name = buffer + offset + offsetof(dirent64, d_name);
            offset += entry.d_reclen;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            if (!fn(name, entry.d_type)) return;
        }
    }
}

std::string canonicalDir(const QString& dir) {
    const QByteArray encoded = QFile::encodeName(dir);
    if (char* resolved = ::realpath(encoded.constData(), nullptr)) {
        std::string path(resolved);
        std::free(resolved);
        return path;
    }
    std::string path = encoded.toStdString();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

LinuxCameraDevices::LinuxCameraDevices(const QString& deviceDir, const QString& procDir,
                                       const QString& udevDataDir, QObject* parent)
    : QObject(parent), m_deviceDir(canonicalDir(deviceDir)),
      m_procDir(QFile::encodeName(procDir).toStdString()),
      m_udevDataDir(QFile::encodeName(udevDataDir).toStdString()),
      m_scanner(std::make_unique<Scanner>(*this)) {
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setTimerType(Qt::PreciseTimer);
    connect(m_settle, &QTimer::timeout, this, &LinuxCameraDevices::settleHolds);

    // Without inotify (the per-user instance limit is reached) the lists and checks still work;
    // only the notifications are missing.
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0) return;
    m_notifier = new QSocketNotifier(m_inotify, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &LinuxCameraDevices::readEvents);
}

LinuxCameraDevices::~LinuxCameraDevices() {
    delete m_notifier;
    if (m_inotify >= 0) ::close(m_inotify);
}

std::string LinuxCameraDevices::devicePath(DeviceId device) const {
    std::string path = m_deviceDir;
    if (path.empty() || path.back() != '/') path += '/';
    path += devicePrefix;
    path += std::to_string(device);
    return path;
}

std::optional<std::vector<CameraDevices::DeviceId>> LinuxCameraDevices::deviceList() {
    const DirFd dir(AT_FDCWD, m_deviceDir.c_str());
    if (!dir.isOpen()) return std::nullopt;
    std::vector<DeviceId> devices;
    forEachEntry(dir.get(), [&](const char* name, unsigned char type) {
        const auto id = parseDeviceName(name);
        if (!id) return true;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(dir.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
            type = S_ISCHR(st.st_mode) ? DT_CHR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        // Device nodes, and plain files standing in for them; links and directories are not devices.
        if (type == DT_REG || (type == DT_CHR && canCapture(name, dir.get()))) devices.push_back(*id);
        return true;
    });
    std::sort(devices.begin(), devices.end());
    return devices;
}

bool LinuxCameraDevices::canCapture(const char* nodeName, int dirFd) const {
    struct stat st;
    if (::fstatat(dirFd, nodeName, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISCHR(st.st_mode)) return true;
    char entry[64];
    std::snprintf(entry, sizeof entry, "/c%u:%u", major(st.st_rdev), minor(st.st_rdev));
    QFile file(QFile::decodeName(QByteArray::fromStdString(m_udevDataDir + entry)));
    if (!file.open(QIODevice::ReadOnly)) return true; // udev knows nothing of it
    // udev writes one "E:KEY=VALUE" line per property; the list is small, but read at most a page.
    static constexpr std::string_view key = "E:ID_V4L_CAPABILITIES=";
    for (const QByteArray& line : file.read(16384).split('\n')) {
        if (!std::string_view(line.constData(), size_t(line.size())).starts_with(key)) continue;
        return line.mid(qsizetype(key.size())).contains(":capture:");
    }
    return true; // an entry without capabilities tells nothing either
}

bool LinuxCameraDevices::isRunningSomewhere(DeviceId device) {
    const auto it = m_devices.find(device);
    // Without a watch nothing tells us when the value changes: look every time.
    if (it == m_devices.end() || it->second.watch < 0) return isHeldOpen(device);
    return isRunning(it->second, Clock::now());
}

bool LinuxCameraDevices::isRunning(const Device& entry, Clock::time_point now) const {
    return entry.held == true && now - *entry.heldSince >= openSettleTime;
}

void LinuxCameraDevices::askHeld(DeviceId device, Device& entry) {
    entry.scanPending = true;
    m_scanner->request(device, entry.events);
}

void LinuxCameraDevices::applyHeld(DeviceId device, unsigned events, bool held) {
    const auto it = m_devices.find(device);
    // Gone, or an open or close came after the question: that event's own answer counts.
    if (it == m_devices.end() || it->second.events != events || !it->second.scanPending) return;
    Device& entry = it->second;
    const auto now = Clock::now();
    const bool before = isRunning(entry, now);
    entry.scanPending = false;
    entry.held = held;
    if (!held) {
        entry.heldSince.reset();
        entry.settling = false;
    } else if (!entry.heldSince) {
        // Found without having seen it opened: held since before we looked.
        entry.heldSince = now - openSettleTime;
    }
    if (isRunning(entry, now) != before) notifyDevices({device});
    armSettleTimer();
}

bool LinuxCameraDevices::isHeldOpen(DeviceId device) const {
    const std::string target = devicePath(device);
    char link[PATH_MAX];
    if (target.size() >= sizeof link) return false;
    const DirFd proc(AT_FDCWD, m_procDir.c_str());
    if (!proc.isOpen()) return false;

    bool found = false;
    // One byte more than the target, so that a longer link never reads as equal.
    const size_t probe = target.size() + 1;
    forEachEntry(proc.get(), [&](const char* pid, unsigned char type) {
        if ((type != DT_DIR && type != DT_UNKNOWN) || !isAllDigits(pid)) return true;
        char fdPath[NAME_MAX + 4];
        std::snprintf(fdPath, sizeof fdPath, "%s/fd", pid);
        // Gone meanwhile, or another user's process we may not look into.
        const DirFd fds(proc.get(), fdPath);
        if (!fds.isOpen()) return true;
        forEachEntry(fds.get(), [&](const char* fd, unsigned char) {
            // Reading the link only formats the path the kernel holds; it never touches the file
            // (a stat could hang on an unreachable network mount).
            const ssize_t n = ::readlinkat(fds.get(), fd, link, probe);
            found = n == ssize_t(target.size()) && std::memcmp(link, target.data(), target.size()) == 0;
            return !found;
        });
        return !found;
    });
    return found;
}

void LinuxCameraDevices::addDeviceListListener(const Listener& listener) {
    if (!listener ||
        std::find(m_listListeners.begin(), m_listListeners.end(), listener) != m_listListeners.end())
        return;
    m_listListeners.push_back(listener);
    if (m_dirWatch < 0 && m_inotify >= 0)
        m_dirWatch = ::inotify_add_watch(m_inotify, m_deviceDir.c_str(),
                                         IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR);
}

void LinuxCameraDevices::removeDeviceListListener(const Listener& listener) {
    std::erase(m_listListeners, listener);
    if (m_listListeners.empty() && m_dirWatch >= 0) {
        ::inotify_rm_watch(m_inotify, m_dirWatch);
        m_dirWatch = -1;
    }
}

void LinuxCameraDevices::addRunningListener(DeviceId device, const Listener& listener) {
    if (!listener) return;
    Device& entry = m_devices[device];
    if (std::find(entry.listeners.begin(), entry.listeners.end(), listener) != entry.listeners.end()) return;
    entry.listeners.push_back(listener);
    if (entry.watch < 0) watchDevice(device, entry);
}

void LinuxCameraDevices::removeRunningListener(DeviceId device, const Listener& listener) {
    const auto it = m_devices.find(device);
    if (it == m_devices.end()) return;
    std::erase(it->second.listeners, listener);
    if (!it->second.listeners.empty()) return;
    unwatchDevice(it->second);
    m_devices.erase(it);
}

void LinuxCameraDevices::watchDevice(DeviceId device, Device& entry) {
    entry.held.reset();
    entry.heldSince.reset();
    entry.settling = false;
    entry.scanPending = false;
    ++entry.events;
    if (m_inotify < 0) return;
    // Open and close only: reads and ioctls of a streaming camera must not wake us.
    entry.watch = ::inotify_add_watch(m_inotify, devicePath(device).c_str(),
                                      IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_DONT_FOLLOW);
    // Asked after the watch exists, so that no open falls in between.
    if (entry.watch >= 0) askHeld(device, entry);
}

void LinuxCameraDevices::unwatchDevice(Device& entry) {
    const int watch = std::exchange(entry.watch, -1);
    if (watch < 0) return;
    // Two names of one node share the watch; it goes with the last of them.
    const bool shared = std::any_of(m_devices.begin(), m_devices.end(),
                                    [watch](const auto& other) { return other.second.watch == watch; });
    if (!shared) ::inotify_rm_watch(m_inotify, watch);
}

void LinuxCameraDevices::readEvents() {
    std::vector<DeviceId> changed;
    std::vector<DeviceId> recreated;
    bool listChanged = false;
    bool overflow = false;
    auto markChanged = [&changed](DeviceId id) {
        if (std::find(changed.begin(), changed.end(), id) == changed.end()) changed.push_back(id);
    };

    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_inotify, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            break; // EAGAIN: drained
        }
        for (ssize_t offset = 0; offset + ssize_t(sizeof(inotify_event)) <= n;) {
            inotify_event event;
            std::memcpy(&event, buffer + offset, sizeof event);
            const char* name = buffer + offset + sizeof event;
            offset += ssize_t(sizeof event + event.len);
            if (event.mask & IN_Q_OVERFLOW) {
                overflow = true;
            } else if (event.wd == m_dirWatch) {
                if (event.mask & IN_IGNORED) {
                    m_dirWatch = -1; // the directory itself went away
                    listChanged = true;
                } else if (const auto id = event.len ? parseDeviceName(name) : std::nullopt) {
                    listChanged = true;
                    if (event.mask & (IN_CREATE | IN_MOVED_TO)) recreated.push_back(*id);
                }
            } else {
                for (auto& [id, entry] : m_devices) {
                    if (entry.watch != event.wd) continue;
                    ++entry.events;
                    entry.scanPending = false;
                    if (event.mask & IN_IGNORED) {
                        entry.watch = -1; // the node was removed
                        entry.held.reset();
                        entry.heldSince.reset();
                        entry.settling = false;
                        markChanged(id);
                    } else if (event.mask & IN_OPEN) {
                        // Held through a close whose answer is still out: the hold goes on.
                        if (entry.held != true || !entry.heldSince) {
                            // A new hold. Nobody is told yet: it counts once it has lasted the
                            // settling time.
                            entry.held = true;
                            entry.heldSince = Clock::now();
                            entry.settling = true;
                        }
                    } else {
                        // A close: someone else may still hold the node. The fd tables tell,
                        // away from this thread; the answer tells the listeners if it changes
                        // anything.
                        askHeld(id, entry);
                    }
                }
            }
        }
    }

    // A node that was replaced under a name somebody listens to: follow the new node.
    for (const DeviceId id : recreated) {
        const auto it = m_devices.find(id);
        if (it == m_devices.end()) continue;
        unwatchDevice(it->second);
        watchDevice(id, it->second);
        markChanged(id);
    }
    if (overflow) {
        // Events were lost: anything may have changed. A hold seen since then is not settled.
        listChanged = true;
        for (auto& [id, entry] : m_devices) {
            if (entry.watch < 0) continue;
            ++entry.events;
            askHeld(id, entry);
        }
    }

    notifyDevices(changed);
    if (listChanged) notifyDeviceList();
    // After the listeners: the reads they made may have ended a hold that was settling.
    armSettleTimer();
}

void LinuxCameraDevices::settleHolds() {
    // A close that is already queued must count before a hold is taken as use.
    readEvents();
    const auto now = Clock::now();
    std::vector<DeviceId> changed;
    for (auto& [id, entry] : m_devices) {
        // A hold closed meanwhile waits for the fd tables' answer.
        if (!entry.settling || entry.scanPending) continue;
        if (entry.held != true) {
            entry.settling = false;
        } else if (isRunning(entry, now)) {
            entry.settling = false;
            changed.push_back(id);
        }
    }
    notifyDevices(changed);
    armSettleTimer();
}

void LinuxCameraDevices::armSettleTimer() {
    std::optional<Clock::time_point> first;
    for (const auto& [id, entry] : m_devices)
        if (entry.settling && !entry.scanPending && entry.heldSince && (!first || *entry.heldSince < *first))
            first = entry.heldSince;
    if (!first) {
        m_settle->stop();
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*first + openSettleTime - Clock::now());
    m_settle->start(std::max(wait, std::chrono::milliseconds(0)));
}

void LinuxCameraDevices::notifyDevices(const std::vector<DeviceId>& devices) {
    for (const DeviceId id : devices) {
        const auto it = m_devices.find(id);
        if (it == m_devices.end()) continue;
        // A listener may add or remove listeners: call only those still registered when their turn comes.
        const std::vector<Listener> snapshot = it->second.listeners;
        for (const Listener& listener : snapshot) {
            const auto now = m_devices.find(id);
            if (now == m_devices.end()) break;
            const auto& current = now->second.listeners;
            if (std::find(current.begin(), current.end(), listener) != current.end()) (*listener)();
        }
    }
}

void LinuxCameraDevices::notifyDeviceList() {
    const std::vector<Listener> snapshot = m_listListeners;
    for (const Listener& listener : snapshot) {
        if (std::find(m_listListeners.begin(), m_listListeners.end(), listener) != m_listListeners.end())
            (*listener)();
    }
}

} // namespace velmora

namespace velmora {

LinuxCameraDevices::Scanner::Scanner(LinuxCameraDevices& owner)
    : m_owner(owner), m_thread([this] { run(); }) {}

LinuxCameraDevices::Scanner::~Scanner() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_requests.clear();
    }
    m_wake.notify_one();
    m_thread.join();
}

void LinuxCameraDevices::Scanner::request(DeviceId device, unsigned events) {
    {
        std::lock_guard lock(m_mutex);
        const auto waiting = std::find_if(m_requests.begin(), m_requests.end(),
                                          [device](const auto& request) { return request.first == device; });
        if (waiting != m_requests.end())
            waiting->second = events;
        else
            m_requests.emplace_back(device, events);
    }
    m_wake.notify_one();
}

void LinuxCameraDevices::Scanner::run() {
    for (;;) {
        std::pair<DeviceId, unsigned> request;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_requests.empty(); });
            if (m_stopping) return;
            request = m_requests.front();
            m_requests.pop_front();
        }
        // Reads only what the owner fixed at construction.
        const bool held = m_owner.isHeldOpen(request.first);
        // Answers reach the main thread in the order they were found; one that arrives after
        // the owner is gone is dropped with it.
        QMetaObject::invokeMethod(
            &m_owner,
            [owner = &m_owner, request, held] { owner->applyHeld(request.first, request.second, held); },
            Qt::QueuedConnection);
    }
}

} // namespace velmora
