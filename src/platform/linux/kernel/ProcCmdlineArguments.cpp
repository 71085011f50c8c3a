/*
 * Reads the raw argument bytes of another process from procfs and sends SIGTERM to a process by
 * number. Both operations first pass the number through the same range check and keep no state
 * between calls.
 */
#include "platform/linux/kernel/ProcCmdlineArguments.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace velmora {
namespace {
bool isProcessID(qint64 pid) {
    // To kill(), zero and negative numbers mean process groups, and the cast to pid_t would turn a
    // larger one into some other number.
    return pid > 0 && pid <= std::numeric_limits<pid_t>::max();
}
} // namespace

std::optional<QByteArray> ProcCmdlineArguments::argumentArea(qint64 pid) const {
    if (!isProcessID(pid)) return std::nullopt;
    const long argMax = sysconf(_SC_ARG_MAX);
    const qsizetype limit = argMax > 0 ? qsizetype(argMax) : qsizetype(2) * 1024 * 1024;
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/cmdline";
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    QByteArray area;
    char chunk[4096];
    while (area.size() < limit) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        // The last chunk is cut so that the area never exceeds the limit.
        area.append(chunk, std::min<qsizetype>(n, limit - area.size()));
    }
    ::close(fd);
    return area;
}

bool ProcCmdlineArguments::terminate(qint64 pid) {
    return isProcessID(pid) && ::kill(pid_t(pid), SIGTERM) == 0;
}

} // namespace velmora
