#include "notch/SeenPointer.h"

namespace velmora {

QPointF SeenPointer::location() {
    const QPointF at = m_platform.location();
    if (m_stale && at == *m_stale) return pointerNowhere;
    // Moved: the platform followed it after all.
    m_stale.reset();
    return at;
}

} // namespace velmora
