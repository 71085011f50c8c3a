#pragma once

#include <QString>
#include <QStringList>

namespace velmora::adapter {

// Every adapter invocation runs this interpreter with the script and framework paths first.
inline const QString perlPath = QStringLiteral("/usr/bin/perl");
inline const QString scriptName = QStringLiteral("mediaremote-adapter");
inline const QString scriptType = QStringLiteral("pl");
inline const QString frameworkName = QStringLiteral("MediaRemoteAdapter.framework");

QStringList streamArguments();
QStringList playArguments();
QStringList pauseArguments();
QStringList nextTrackArguments();
QStringList previousTrackArguments();
QStringList seekArguments(double seconds);

// The seek target in whole microseconds as a plain decimal: clamped to at least 0 seconds and
// truncated toward zero (a position that is not a number counts as 0, an enormous one is capped).
QString seekArgument(double seconds);

// The full argument list of one invocation.
QStringList invocation(const QString& script, const QString& framework, const QStringList& arguments);

} // namespace velmora::adapter
