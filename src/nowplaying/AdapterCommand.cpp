/*
 * Builds the argument lists for the adapter script. One function per command names the command and
 * its parameters, and invocation() puts the script and framework paths in front, giving the list
 * handed to the interpreter.
 */
#include "nowplaying/AdapterCommand.h"

#include <cmath>
#include <limits>

namespace velmora::adapter {

QStringList streamArguments() {
    return {QStringLiteral("stream"), QStringLiteral("--micros"), QStringLiteral("--debounce=30")};
}
QStringList playArguments() {
    return {QStringLiteral("send"), QStringLiteral("0")};
}
QStringList pauseArguments() {
    return {QStringLiteral("send"), QStringLiteral("1")};
}
QStringList nextTrackArguments() {
    return {QStringLiteral("send"), QStringLiteral("4")};
}
QStringList previousTrackArguments() {
    return {QStringLiteral("send"), QStringLiteral("5")};
}
QStringList seekArguments(double seconds) {
    return {QStringLiteral("seek"), seekArgument(seconds)};
}

QString seekArgument(double seconds) {
    if (!(seconds > 0)) return QStringLiteral("0"); // negative, zero or not a number
    // 1.5 seconds becomes "1500000", and 0.0000019 seconds, 1.9 microseconds, becomes "1".
    const double micros = std::trunc(seconds * 1'000'000.0);
    // The largest double below 2^63, so the conversion below stays defined for any input.
    constexpr double cap = 9223372036854774784.0;
    if (micros >= cap) return QString::number(qint64(cap));
    return QString::number(qint64(micros));
}

// The interpreter takes its first argument as the script to run, so the framework path and
// everything after it reach the script as its own arguments.
QStringList invocation(const QString& script, const QString& framework, const QStringList& arguments) {
    QStringList all{script, framework};
    all += arguments;
    return all;
}

} // namespace velmora::adapter
