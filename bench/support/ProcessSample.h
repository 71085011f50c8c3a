#pragma once

#include <QtGlobal>

#include <algorithm>

// CPU time and wake-ups of a whole process (all its threads), read from /proc.
struct ProcessSample {
    qint64 cpuNanos = 0;        // time on a CPU, from each thread's schedstat
    qint64 contextSwitches = 0; // voluntary + involuntary: every time a thread woke or was put back
    int threads = 0;            // 0: no such process, nothing was measured

    static ProcessSample of(qint64 pid);
    ProcessSample operator-(const ProcessSample& earlier) const {
        return {cpuNanos - earlier.cpuNanos, contextSwitches - earlier.contextSwitches,
                std::min(threads, earlier.threads)};
    }
};
