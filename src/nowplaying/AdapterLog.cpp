/*
 * Turns raw chunks of the adapter's error output into log lines. take() joins pieces until a
 * newline arrives, and line() then cleans, remembers and rate-limits the result.
 */
#include "nowplaying/AdapterLog.h"

#include "nowplaying/NowPlaying.h"

namespace velmora {

namespace {
constexpr qsizetype kPartialBytes = maxTextLength * 4; // enough UTF-8 for the part that is kept
} // namespace

void AdapterLog::take(QByteArrayView chunk, double now) {
    while (!chunk.isEmpty()) {
        const qsizetype newline = chunk.indexOf('\n');
        const QByteArrayView piece = newline < 0 ? chunk : chunk.first(newline);
        if (!m_overlong) {
            // Once the room is used up, m_overlong makes later pieces of this line be skipped, so
            // output without newlines cannot grow the buffer.
            const qsizetype room = kPartialBytes - m_partial.size();
            m_partial += piece.first(std::min(room, piece.size()));
            m_overlong = piece.size() > room;
        }
        if (newline < 0) return;
        line(m_partial, now);
        m_partial.clear();
        m_overlong = false;
        chunk = chunk.sliced(newline + 1);
    }
}

void AdapterLog::line(QByteArrayView bytes, double now) {
    QString text = QString::fromUtf8(bytes).trimmed();
    for (QChar& c : text)
        if (c.unicode() < 0x20) c = u' ';
    if (text.isEmpty()) return;
    text = boundedText(text);
    // Stored before the rate limit is checked, so lastLine() is current even when the line itself
    // is left out.
    m_last = text;
    if (now - m_windowStart >= window) {
        m_windowStart = now;
        m_inWindow = 0;
    }
    if (m_inWindow >= burst) {
        ++m_leftOut;
        return;
    }
    ++m_inWindow;
    if (m_leftOut > 0) {
        qWarning("velmora: adapter: (%d more lines left out)", m_leftOut);
        m_leftOut = 0;
    }
    qWarning("velmora: adapter: %s", qPrintable(text));
}

} // namespace velmora
