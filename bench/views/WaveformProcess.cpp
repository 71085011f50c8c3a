// A process that shows only a playing waveform in a small window, driven by the frame clock on
// the main queue and repainting only the waveform's rectangle. Run it under an X server; after
// the given seconds (default 30), at the given frames a second (default the clock's), it prints its CPU share
// of one core and its resident memory.
#include "platform/QtMainQueue.h"
#include "views/FrameClock.h"
#include "views/Waveform.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

using namespace velmora;

namespace {

class WaveWindow final : public QRasterWindow {
public:
    explicit WaveWindow(double interval) : m_clock(QtMainQueue::shared(), interval) {
        m_wave.update(true, QColor(255, 140, 60), true, QtMainQueue::shared().now());
        m_clock.addListener([this](double) {
            update(Waveform::dirtyRect(m_frame).toAlignedRect());
            return m_wave.isAnimating(QtMainQueue::shared().now());
        });
        m_clock.wake();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(Waveform::dirtyRect(m_frame), Qt::black);
        m_wave.paint(p, m_frame, QtMainQueue::shared().now());
    }

private:
    QRectF m_frame{12, 10, 16, 12};
    Waveform m_wave;
    FrameClock m_clock;
};

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long residentKiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const double seconds = argc > 1 ? QByteArray(argv[1]).toDouble() : 30.0;
    const double fps = argc > 2 ? QByteArray(argv[2]).toDouble() : 0;
    WaveWindow window(fps > 0 ? 1 / fps : FrameClock::defaultInterval);
    window.resize(40, 32);
    window.show();
    // Measure after start-up, so only the steady bouncing counts.
    double startCpu = 0, startWall = 0;
    QTimer::singleShot(1000, [&] {
        startCpu = cpuSeconds();
        startWall = QtMainQueue::shared().now();
        QTimer::singleShot(int(seconds * 1000), [&] {
            const double cpu = cpuSeconds() - startCpu, wall = QtMainQueue::shared().now() - startWall;
            std::printf("cpu %.2f %% of a core over %.1f s, resident %ld KiB\n", 100 * cpu / wall, wall,
                        residentKiB());
            app.quit();
        });
    });
    return app.exec();
}
