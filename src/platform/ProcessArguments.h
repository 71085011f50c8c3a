#pragma once

#include <QByteArray>

#include <optional>

namespace velmora {

// Other processes by id: what they were started with, and asking them to end.
class ProcessArguments {
public:
    virtual ~ProcessArguments() = default;
    // The process's argument strings, each ended by a NUL byte, or none when the process does not
    // exist or cannot be read.
    virtual std::optional<QByteArray> argumentArea(qint64 pid) const = 0;
    // Sends SIGTERM; false when the signal could not be sent.
    virtual bool terminate(qint64 pid) = 0;
};

} // namespace velmora
