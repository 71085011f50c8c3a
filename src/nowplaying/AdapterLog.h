#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace velmora {

// What the adapter writes on its standard error, passed on to ours one line at a time as
// "velmora: adapter: …": each line cut like a title (boundedText), and at most `burst` lines a minute (the
// rest are counted and the count said with the next line that passes). Keeps the last line it
// saw, for the message that the adapter keeps failing. Main thread only.
class AdapterLog {
public:
    static constexpr int burst = 10;
    static constexpr double window = 60.0; // seconds

    // `now` is monotonic seconds.
    void take(QByteArrayView chunk, double now);
    // The last non-blank line written, bounded; empty when there was none.
    const QString& lastLine() const { return m_last; }

private:
    void line(QByteArrayView bytes, double now);

    QByteArray m_partial;    // a line still without its newline, bounded
    bool m_overlong = false; // the partial line was cut: its rest is dropped up to the newline
    QString m_last;
    double m_windowStart = -1e300;
    int m_inWindow = 0;
    int m_leftOut = 0;
};

} // namespace velmora
