#pragma once

#include "platform/ProcessArguments.h"

namespace velmora {

// ProcessArguments from /proc/PID/cmdline, read up to the system's argument-size limit.
class ProcCmdlineArguments final : public ProcessArguments {
public:
    std::optional<QByteArray> argumentArea(qint64 pid) const override;
    bool terminate(qint64 pid) override;
};

} // namespace velmora
