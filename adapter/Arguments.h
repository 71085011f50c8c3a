#pragma once

#include <QString>
#include <QStringList>

namespace velmora::adapter {

// What one invocation of the bridge asks for.
struct Arguments {
    enum class Command { stream, send, seek };

    Command command = Command::stream;
    int debounceMs = 0;    // stream: changes within this window go out as one line
    int sendCode = 0;      // send: 0 play, 1 pause, 2 toggle, 3 stop, 4 next, 5 previous
    qint64 seekMicros = 0; // seek: the target position
    QString error;         // non-empty: the command line is unusable, and why

    static Arguments parse(const QStringList& args);
};

inline constexpr int maxDebounceMs = 10'000;

} // namespace velmora::adapter
