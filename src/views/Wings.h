#pragma once

#include "notch/NotchTypes.h"
#include "views/Indicators.h"
#include "views/Waveform.h"
#include "views/WingRow.h"

#include <QColor>
#include <QString>

class QPainter;

namespace velmora {

class NotchModel;
class NowPlayingService;
class Prefs;

// The closed notch's wings for the activity, lock and HUD presentations. Each reads its panel's
// model, the now-playing service and the preferences when it lays out; `layout()` is pure, and
// `paint` draws it at an instant, starting transitions when what it shows has changed since the
// last paint. Coordinates are the row's own (origin at its top-left); the row is as wide as the
// model's size for the presentation.

class ActivityWings {
public:
    static constexpr QSizeF waveformSize{16, 12};

    struct Layout {
        ActivityKind kind = ActivityKind::music;
        WingRow row;
        // screen and camera
        QString symbol;
        QRectF symbolRect;
        QColor dotColor;
        QRectF dotRect;
        // music
        QRectF artworkRect;
        bool hasArtwork = false;
        QRectF waveformFrame;
        bool playing = false;
        QColor waveColor;
        bool glow = false;
    };

    ActivityWings(const NotchModel& model, const NowPlayingService& media, const Prefs& prefs);

    Layout layout(double dpr = 1) const;
    void paint(QPainter& painter, double now);
    bool isAnimating(double now) const;
    // While only the waveform bounces, repainting this (row coordinates) is enough; empty without one.
    QRectF waveformDirtyRect() const;
    bool onlyWaveformMoves(double now) const;
    const Waveform& waveform() const { return m_waveform; }
    // Only the waveform, where the last paint put it: a frame while nothing else moves.
    void paintWaveform(QPainter& painter, double now) const;

private:
    void paintLeft(QPainter& painter, const Layout& l, double now);
    void paintRight(QPainter& painter, const Layout& l, double now);

    const NotchModel& m_model;
    const NowPlayingService& m_media;
    const Prefs& m_prefs;
    Waveform m_waveform;
    ArtworkView m_artwork;
    WingSymbol m_symbol{12};
    // Each wing changes about its own centre, so content never slides under the hardware notch.
    ReplaceTransition m_leftChange, m_rightChange;
    std::optional<Layout> m_shown;
};

class LockWings {
public:
    static constexpr double pointSize = 13;

    struct Layout {
        WingRow row;
        QString symbol;
        QColor symbolColor;
        QRectF symbolRect;
        bool waveform = false;
        QRectF waveformFrame;
        QColor waveColor;
        bool glow = false;
    };

    LockWings(const NotchModel& model, const NowPlayingService& media, const Prefs& prefs);

    Layout layout(double dpr = 1) const;
    void paint(QPainter& painter, double now);
    bool isAnimating(double now) const;
    QRectF waveformDirtyRect() const;
    bool onlyWaveformMoves(double now) const;
    // Only the waveform, where the last paint put it: a frame while nothing else moves.
    void paintWaveform(QPainter& painter, double now) const;

private:
    const NotchModel& m_model;
    const NowPlayingService& m_media;
    const Prefs& m_prefs;
    Waveform m_waveform;
    WingSymbol m_symbol{pointSize};
    bool m_showsWaveform = false;
    QRectF m_waveformFrame;
};

class HUDWings {
public:
    static constexpr double pointSize = 13;
    static constexpr double barHeight = 5;
    static constexpr double spacing = 7;
    static constexpr double textWidth = 22;

    struct Layout {
        WingRow row;
        HUDState shown;
        QString symbol;
        double variableValue = 1;
        QRectF symbolRect;
        QRectF content; // the right wing's row: 64 (with percentage) or 42 wide
        double displayed = 0;
        QRectF bar;
        bool percentage = false;
        QString text;
        QRectF textRect;
    };

    // Both wings' width.
    static double wingWidth(bool percentage) { return percentage ? 86 : 64; }
    // The symbol for a level, as the HUD table gives it.
    static QString symbolFor(const HUDState& state);
    // The percentage shown: round(100 × level), halves away from zero; 0 for a level that is not a number.
    static QString percentText(double displayed);

    HUDWings(const NotchModel& model, const Prefs& prefs);

    Layout layout(double dpr = 1) const;
    void paint(QPainter& painter, double now);
    bool isAnimating(double now) const;

private:
    const NotchModel& m_model;
    const Prefs& m_prefs;
    WingSymbol m_symbol{pointSize};
    LevelBar m_bar;
    RollingNumber m_number;
};

} // namespace velmora
