/*
 * Asks m_present on each query until it says yes, calls m_start once, then forwards queries to the
 * watcher that returned, if any.
 */
#include "platform/DeferredScreenWatcher.h"

namespace velmora {

DeferredScreenWatcher::DeferredScreenWatcher(Present present, Start start)
    : m_present(std::move(present)), m_start(std::move(start)) {}

bool DeferredScreenWatcher::isScreenWatcherPresent() {
    if (!m_watcher && !m_failed && m_present()) {
        m_watcher = m_start();
        m_failed = !m_watcher;
    }
    return m_watcher && m_watcher->isScreenWatcherPresent();
}

} // namespace velmora
