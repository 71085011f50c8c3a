#include "adapter/LineOutput.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::adapter {

LineOutput::LineOutput(int fd, QObject* parent) : QObject(parent), m_fd(fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return;
    // Only on a pipe or socket, which nobody else writes: a terminal's flags are shared with the shell.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);

    m_writable = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    m_writable->setEnabled(false);
    connect(m_writable, &QSocketNotifier::activated, this, &LineOutput::flush);

    // The write end of a pipe reports an error condition once the read end is closed; a read
    // notifier wakes for it (it is never readable otherwise).
    m_hangup = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_hangup, &QSocketNotifier::activated, this, &LineOutput::checkHangup);
}

void LineOutput::write(const QByteArray& line) {
    if (m_closed) return;
    m_pending += line;
    if (m_pending.size() == line.size()) flush(); // otherwise the write notifier is armed already
}

void LineOutput::flush() {
    while (m_offset < m_pending.size()) {
        const ssize_t n =
            ::write(m_fd, m_pending.constData() + m_offset, size_t(m_pending.size() - m_offset));
        if (n > 0) {
            m_offset += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && m_writable) {
            m_writable->setEnabled(true);
            return;
        } else {
            close();
            return;
        }
    }
    m_pending.clear();
    m_offset = 0;
    if (m_writable) m_writable->setEnabled(false);
    emit drained();
}

void LineOutput::checkHangup() {
    pollfd p{m_fd, 0, 0};
    if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
        close();
        return;
    }
    // A socket whose peer sent something: not a hang-up, and nothing we read; stop listening so
    // that it cannot spin. A closed reader then shows at the next write.
    m_hangup->setEnabled(false);
}

void LineOutput::close() {
    if (m_closed) return;
    m_closed = true;
    m_pending.clear();
    m_offset = 0;
    if (m_writable) m_writable->setEnabled(false);
    if (m_hangup) m_hangup->setEnabled(false);
    emit closed();
}

} // namespace velmora::adapter
