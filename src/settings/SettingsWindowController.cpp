/*
 * Keeps a single settings window, built at the first show() and reused by later calls, which bring
 * it back to the front.
 */
#include "settings/SettingsWindowController.h"

#include "prefs/Prefs.h"
#include "settings/SettingsView.h"

#include <QGuiApplication>
#include <QScreen>

namespace velmora {

SettingsWindowController::SettingsWindowController(Prefs& prefs, MainQueue& queue, SettingsHooks hooks,
                                                   LoginItem loginItem, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_queue(queue), m_hooks(std::move(hooks)),
      m_loginItem(std::move(loginItem)), m_clock(queue) {}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::show(bool firstLaunch) {
    if (!m_window) {
        m_window = std::make_unique<SettingsView>(m_prefs, m_queue, m_clock, m_hooks, m_loginItem);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = m_window->geometry();
            // Centred only when the window is built, so a later call leaves it where the user put
            // it.
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
    }
    if (firstLaunch) m_window->setKeysFirst();
    // Clears the minimized bit alone and keeps the other state bits, so a minimized window comes
    // back as it was.
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

// The flag is set after the settings were asked for, and also when `showSettings` is empty, so the
// next launch returns at the first line.
void showSettingsOnFirstLaunch(Prefs& prefs, const std::function<void()>& showSettings) {
    if (prefs.hasLaunchedBefore()) return;
    if (showSettings) showSettings();
    prefs.setHasLaunchedBefore(true);
}

} // namespace velmora
