#pragma once

#include <QColor>

namespace velmora::colors {

// The light grey of secondary text on the black notch.
inline QColor secondaryText() {
    return QColor(235, 235, 245, 153);
}

} // namespace velmora::colors
