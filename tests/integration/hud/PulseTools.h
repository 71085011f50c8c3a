#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace velmora::test {

// Runs pactl against $PULSE_SERVER; its standard output, or nothing when it failed.
inline std::optional<QByteArray> runPactl(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput().trimmed();
}
inline QByteArray pactl(const QStringList& args) {
    return runPactl(args).value_or(QByteArray());
}

// The channel volumes of a sink in percent, as pactl prints them.
inline QList<int> sinkPercents(const QString& sink) {
    QList<int> percents;
    const QString text = QString::fromUtf8(pactl({"get-sink-volume", sink}));
    static const QRegularExpression percent(QStringLiteral("(\\d+)%"));
    for (auto it = percent.globalMatch(text.section('\n', 0, 0)); it.hasNext();)
        percents << it.next().captured(1).toInt();
    return percents;
}

inline std::optional<bool> sinkMuted(const QString& sink) {
    const QByteArray text = pactl({"get-sink-mute", sink});
    if (text.endsWith("yes")) return true;
    if (text.endsWith("no")) return false;
    return std::nullopt;
}

// A null sink loaded for one test and unloaded (by its module index) at the end.
class NullSink {
public:
    explicit NullSink(const QString& name) : name(name) {
        module = pactl({"load-module", "module-null-sink", "sink_name=" + name});
    }
    ~NullSink() {
        if (!module.isEmpty()) pactl({"unload-module", QString::fromUtf8(module)});
    }
    NullSink(const NullSink&) = delete;
    NullSink& operator=(const NullSink&) = delete;
    bool ok() const { return !module.isEmpty(); }

    QString name;
    QByteArray module;
};

} // namespace velmora::test
