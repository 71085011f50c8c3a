#pragma once

#include "hud/MediaKeyTap.h"

#include <QObject>

#include <memory>

namespace velmora {

class SignalFdWatcher;

// Receives the application's life-cycle events and runs the start-up sequence and the
// termination paths.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // The start-up sequence; runs once, on the main thread, when the event loop has started.
    void applicationDidFinishLaunching();
    // Another launch while we run: show the settings window. Answers false, as the platform
    // needs no further handling.
    bool applicationShouldHandleReopen();
    // A control command: the press is handled as the key would be. False before start-up ends.
    bool handleControl(const MediaKeyTap::Press& press);
    // Normal termination (the event loop is quitting).
    void applicationWillTerminate();

private:
    void handleTerminationSignal(int signo);

    std::unique_ptr<SignalFdWatcher> m_terminationSource;
    bool m_terminatingBySignal = false;
    bool m_launched = false;
};

} // namespace velmora
