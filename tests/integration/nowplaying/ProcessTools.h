#pragma once

#include <QFile>

#include <unistd.h>

namespace velmora::test {

// Gone, or a zombie that another parent has yet to reap: a container's init may be slow to.
inline bool processGone(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray s = stat.readAll();
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 && fields[0] == "Z" && fields[1].toLongLong() != getpid();
}

// The process ids that the test adapter in `framework` recorded, one per stream run.
inline QList<qint64> streamPids(const QString& framework) {
    QList<qint64> pids;
    QFile f(framework + QStringLiteral("/streams"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty()) pids << line.toLongLong();
    return pids;
}

// The commands the test adapter in `framework` received, one "arg<TAB>arg" line each.
inline QStringList invocations(const QString& framework) {
    QFile f(framework + QStringLiteral("/invocations"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

inline QString testAdapterScript() {
    return qEnvironmentVariable("VELMORA_SOURCE_DIR") +
           QStringLiteral("/tests/integration/nowplaying/test-adapter.pl");
}

} // namespace velmora::test
