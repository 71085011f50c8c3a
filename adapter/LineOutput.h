#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

namespace velmora::adapter {

// The stream's standard output. On a pipe or socket the writes do not block, so a reader that
// stalls never stalls the bridge (it can still end on SIGTERM), and a reader that goes away is
// noticed at once, not only at the next write.
class LineOutput final : public QObject {
    Q_OBJECT
public:
    explicit LineOutput(int fd, QObject* parent = nullptr);

    void write(const QByteArray& line);
    // Earlier lines are still waiting for the reader.
    bool isBusy() const { return !m_pending.isEmpty(); }

signals:
    // Everything written so far has been handed over.
    void drained();
    // The reader went away (or the output failed); nothing more can be written.
    void closed();

private:
    void flush();
    void checkHangup();
    void close();

    int m_fd;
    QByteArray m_pending;
    qsizetype m_offset = 0;
    bool m_closed = false;
    QSocketNotifier* m_writable = nullptr;
    QSocketNotifier* m_hangup = nullptr;
};

} // namespace velmora::adapter
