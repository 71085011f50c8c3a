#pragma once

#include "nowplaying/NowPlaying.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QImage>
#include <QJsonValue>

#include <functional>
#include <map>
#include <optional>

namespace velmora {

// Parses the standard output of one run of the adapter's stream process: frames it into lines,
// merges each line's payload into the adapter's view of the now-playing properties and delivers
// what the line produced. Runs on the thread that reads the pipe; never entered twice at once.
class StreamReader {
public:
    struct Update {
        std::optional<NowPlaying> info; // from the whole merged state after this line
        bool artworkChanged = false;    // when false, keep the current artwork and ignore the rest
        QImage artwork;                 // at most 300 pixels on its longer side; null = no artwork
        std::optional<QColor> tint;     // none without artwork or when none could be computed
    };
    // The merged payload: the adapter's latest view of the now-playing properties. Strings are
    // held in storage of their own: a string read from a parsed line shares the storage of its
    // whole payload, which would keep artwork alive after it was replaced.
    using State = std::map<QString, QJsonValue>;
    using Deliver = std::function<void(Update)>;
    using Clock = std::function<double()>; // seconds since 1970, callable on the reader's thread

    // The longest line kept, newline excluded: far above a line that carries large artwork.
    static constexpr qsizetype defaultMaxLineBytes = qsizetype(32) * 1024 * 1024;

    // `clock` stamps records whose payload carries no timestamp. A longer line than `maxLineBytes`
    // is dropped up to its newline without being held in memory.
    explicit StreamReader(Deliver deliver, Clock clock = systemClock,
                          qsizetype maxLineBytes = defaultMaxLineBytes);

    // Appends a chunk of output and handles every line that it completes, in order.
    void feed(QByteArrayView chunk);

    // The record that a merged state describes, or none without a non-empty title.
    static std::optional<NowPlaying> parseNowPlaying(const State& state, double nowEpochSeconds);
    static double systemClock();

    const State& state() const { return m_state; }
    // Output held while waiting for a newline; never more than the line limit.
    qsizetype bufferedBytes() const { return m_buffer.size(); }

private:
    void handleLine(QByteArrayView line);

    Deliver m_deliver;
    Clock m_clock;
    qsizetype m_maxLineBytes;
    QByteArray m_buffer;
    bool m_discarding = false; // inside a line that is too long, until its newline
    State m_state;
};

} // namespace velmora
