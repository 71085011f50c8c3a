#pragma once

#include <QString>

namespace velmora {

// A desktop entry value with its string-level escapes (\s \n \t \r \\) undone. Any other escape
// is kept as written, so a key with its own quoting (Exec) can still read it; a lone trailing
// backslash stays too.
QString unescapeDesktopEntryValue(const QString& value);

} // namespace velmora
