#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

// Finds an icon's file in the freedesktop icon themes: `theme`, the themes it inherits, then
// "hicolor", each looked for in every one of `bases` (the folders that hold themes). Within a theme
// the folder whose sizes take `pixels` wins, else the one nearest to it. Empty when no theme has
// the icon. Only names files: reading them is the caller's (Qt's own theme loader asks every
// installed image plugin about each PNG it reads, loading them all).
QString findThemeIcon(const QString& name, int pixels, const QString& theme, const QStringList& bases);

} // namespace velmora
