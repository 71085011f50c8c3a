/*
 * Adds up CPU time and context switches over the threads a process has at that moment, read from
 * /proc. Threads that have already ended are missing from the sums, so a later sample can be
 * lower.
 */
#include "ProcessSample.h"

#include <QDir>
#include <QFile>

ProcessSample ProcessSample::of(qint64 pid) {
    ProcessSample s;
    const QString base = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(base + u'/' + tid + QStringLiteral("/schedstat"));
        if (schedstat.open(QIODevice::ReadOnly))
            s.cpuNanos += schedstat.readAll().split(' ').value(0).toLongLong();
        QFile status(base + u'/' + tid + QStringLiteral("/status"));
        // A thread may end between the listing and this open; it is then not counted.
        if (!status.open(QIODevice::ReadOnly)) continue;
        ++s.threads;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                s.contextSwitches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return s;
}
