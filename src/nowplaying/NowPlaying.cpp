#include "nowplaying/NowPlaying.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace velmora {

double NowPlaying::elapsedAt(double epochSeconds) const {
    if (!isPlaying) return elapsed;
    const double speed = rate > 0 ? rate : 1.0;
    double p = elapsed + speed * (epochSeconds - timestamp);
    if (p <= 0) p = 0;
    if (duration > 0 && p > duration) p = duration;
    return p;
}

QString boundedText(const QString& text) {
    if (text.size() <= maxTextLength) return text;
    // Only the head is looked at: no grapheme is anywhere near this long.
    const qsizetype room = maxTextLength - 1; // for the ellipsis
    const QString head = text.left(room + 64);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, head);
    graphemes.setPosition(room);
    if (!graphemes.isAtBoundary()) graphemes.toPreviousBoundary();
    const qsizetype cut = std::max<qsizetype>(graphemes.position(), 0);
    return text.left(cut) + QChar(0x2026);
}

} // namespace velmora
