#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

namespace velmora {

// The current track as the adapter last described it. A plain value, copied freely between threads.
struct NowPlaying {
    QString title;       // never empty
    QString artist;      // "" when absent
    QString album;       // "" when absent
    QString appBundleID; // "" when not given
    bool isPlaying = false;
    double duration = 0;  // seconds; 0 when unknown
    double elapsed = 0;   // seconds, true at `timestamp`
    double timestamp = 0; // seconds since 1970-01-01 00:00 UTC
    double rate = 0;      // 1 = normal speed

    // The position extrapolated to `epochSeconds`: frozen while paused, otherwise advanced at the
    // playback rate (speed 1 when the rate is not positive) and kept within 0…duration.
    double elapsedAt(double epochSeconds) const;

    friend bool operator==(const NowPlaying&, const NowPlaying&) = default;
};

// The most characters of a text field from a player that are kept: far more than any notch shows,
// so that laying out a title costs the same whatever a player sends.
inline constexpr qsizetype maxTextLength = 300;
// `text` cut to at most maxTextLength characters between two graphemes (never inside an emoji or
// a combining sequence), followed by "…" when it was cut.
QString boundedText(const QString& text);

} // namespace velmora

Q_DECLARE_METATYPE(velmora::NowPlaying)
Q_DECLARE_METATYPE(std::optional<velmora::NowPlaying>)
