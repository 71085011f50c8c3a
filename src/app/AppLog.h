#pragma once

#include <QLoggingCategory>

namespace velmora {
// Debug lines of the application shell (off unless QT_LOGGING_RULES enables "app.debug").
Q_DECLARE_LOGGING_CATEGORY(lcApp)
} // namespace velmora
