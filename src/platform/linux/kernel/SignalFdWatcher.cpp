/*
 * Turns blocked signals into calls of a handler from the Qt event loop, by reading them from a
 * signalfd. blockSignals() has to come first, with the same signals; the constructor then opens
 * the descriptor, and its notifier runs readSignals() whenever something is pending.
 */
#include "platform/linux/kernel/SignalFdWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace velmora {
namespace {

sigset_t makeSet(std::initializer_list<int> signalNumbers) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : signalNumbers) sigaddset(&set, s);
    return set;
}

} // namespace

void SignalFdWatcher::blockSignals(std::initializer_list<int> signalNumbers) {
    const sigset_t set = makeSet(signalNumbers);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalFdWatcher::SignalFdWatcher(std::initializer_list<int> signalNumbers, std::function<void(int)> handler,
                                 QObject* parent)
    : QObject(parent), m_handler(std::move(handler)) {
    const sigset_t set = makeSet(signalNumbers);
    m_fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    // Without a descriptor there is no notifier either; isValid() tells the caller.
    if (m_fd < 0) return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalFdWatcher::readSignals);
}

SignalFdWatcher::~SignalFdWatcher() {
    if (m_fd >= 0) ::close(m_fd);
}

void SignalFdWatcher::readSignals() {
    signalfd_siginfo info;
    // Reads until the non-blocking descriptor is empty, so several pending signals are handled in
    // one activation.
    for (;;) {
        const ssize_t n = ::read(m_fd, &info, sizeof info);
        if (n != ssize_t(sizeof info)) {
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        m_handler(int(info.ssi_signo));
    }
}

} // namespace velmora
