#pragma once

#include <QObject>

#include <functional>
#include <initializer_list>

class QSocketNotifier;

namespace velmora {

// Termination signals delivered through the event loop. The signals must be blocked in every
// thread before any thread starts (blockSignals() first thing in main), so that the kernel keeps
// them pending for the signalfd instead of running a default action on some arbitrary thread.
// Child processes must restore the default mask and dispositions when they are spawned.
class SignalFdWatcher final : public QObject {
    Q_OBJECT
public:
    static void blockSignals(std::initializer_list<int> signalNumbers);

    SignalFdWatcher(std::initializer_list<int> signalNumbers, std::function<void(int)> handler,
                    QObject* parent = nullptr);
    ~SignalFdWatcher() override;

    bool isValid() const { return m_fd >= 0; }

private:
    void readSignals();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::function<void(int)> m_handler;
};

} // namespace velmora
