#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>

namespace velmora {

// Our vector symbols: one SVG a name (":/symbols/<name>.svg", drawn on a grid 24 units tall), each
// rendered once per size, colour, device pixel ratio and lit layers, then served from a cache.
// A symbol's image is as wide as its drawing, so it aligns to a wing's edge by its ink.
// Main thread only.
namespace symbols {

bool exists(const QString& name);

// Height in device pixels of a symbol set beside text of `pointSize` points.
int pixelHeight(double pointSize, double dpr);
// The symbol image's size in points; empty for an unknown name.
QSizeF size(const QString& name, double pointSize, double dpr);

// Layers a variable value lights, left to right (the drawing's "layer1"…"layerN"); 0 for a plain symbol.
int variableLayers(const QString& name);
// How many of them `value` (0…1) lights: none at 0, all at 1, one more at each 1/N step above 0.
int litLayers(const QString& name, double value);

// The symbol in `color` at `dpr` (the image carries it), unlit layers dimmed; a null image for an
// unknown name. A copy that shares the cached pixels: it stays whole when the cache lets them go.
QImage image(const QString& name, double pointSize, const QColor& color, double dpr,
             double variableValue = 1);

// Images held by the cache, for tests and benchmarks.
int cachedImages();

} // namespace symbols
} // namespace velmora
