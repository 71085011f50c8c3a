/*
 * Defines the shell's log category, which lets warnings through by default.
 */
#include "app/AppLog.h"

namespace velmora {
Q_LOGGING_CATEGORY(lcApp, "app", QtWarningMsg)
} // namespace velmora
