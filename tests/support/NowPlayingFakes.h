/*
 * Replaces the child processes, process table and application lookup with in-memory records, and
 * lays out the adapter bundle as real files. FakeLauncher keeps the handlers of each successful
 * launch, and the test calls them to play the child. A launch with an output handler counts as a
 * stream, one without as a command. The write and exit helpers act on the latest stream, so one
 * must have been launched first.
 */
#pragma once

#include "platform/AppCatalogue.h"
#include "platform/ChildProcess.h"
#include "platform/ProcessArguments.h"
#include "prefs/BundlePaths.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPixmap>

#include <vector>

namespace velmora::test {

// Lays out an install prefix with the adapter script and its framework (each unless told not to).
inline BundlePaths makeAdapterBundle(const QString& prefix, bool withScript = true,
                                     bool withFramework = true) {
    const BundlePaths paths = BundlePaths::forPrefix(prefix);
    QDir().mkpath(paths.resourcesPath);
    QDir().mkpath(paths.privateFrameworksPath);
    // Opening for writing is enough to create an empty script; the temporary QFile closes it
    // again.
    if (withScript) QFile(paths.resourcesPath + "/mediaremote-adapter.pl").open(QIODevice::WriteOnly);
    if (withFramework) QDir().mkpath(paths.privateFrameworksPath + "/MediaRemoteAdapter.framework");
    return paths;
}

class FakeChild final : public ChildProcess {
public:
    explicit FakeChild(qint64 pid) : m_pid(pid) {}
    qint64 pid() const override { return m_pid; }
    // Only counts. The exit handler does not run until the test calls exitStream().
    void terminate() override { ++terminations; }
    int terminations = 0;

private:
    qint64 m_pid;
};

// Records every launch; the test plays the child's output and exit through the handlers.
class FakeLauncher final : public ChildProcessLauncher {
public:
    // launch() fills this by position, so its braces must follow the field order, with error after
    // child.
    struct Launch {
        QString executable;
        QStringList arguments;
        OutputHandler output;
        ExitHandler exit;
        std::shared_ptr<FakeChild> child;
        OutputHandler error;
    };

    std::shared_ptr<ChildProcess> launch(const QString& executable, const QStringList& arguments,
                                         OutputHandler onOutput, ExitHandler onExit,
                                         OutputHandler onError = {}) override {
        // Counted before the failure check: with failing set, one call leaves attempts at 1,
        // launches empty and returns null.
        ++attempts;
        if (failing) return nullptr;
        auto child = std::make_shared<FakeChild>(nextPid++);
        launches.push_back(
            {executable, arguments, std::move(onOutput), std::move(onExit), child, std::move(onError)});
        return child;
    }

    // The pointers lead into launches, so they hold only until the next launch is added.
    std::vector<const Launch*> streams() const {
        std::vector<const Launch*> out;
        for (const Launch& l : launches)
            if (l.output) out.push_back(&l);
        return out;
    }
    const Launch& stream() const { return *streams().back(); }
    // The arguments after the script and framework of every command (non-stream) launch.
    QList<QStringList> commands() const {
        QList<QStringList> out;
        // Drops the first two arguments: {script, framework, "x"} is listed as {"x"}.
        for (const Launch& l : launches)
            if (!l.output) out << l.arguments.mid(2);
        return out;
    }
    void write(const QByteArray& bytes) const { stream().output(bytes); }
    void writeError(const QByteArray& bytes) const { stream().error(bytes); }
    void exitStream() const { stream().exit(); }

    std::vector<Launch> launches;
    int attempts = 0;
    bool failing = false;
    qint64 nextPid = 4000;
};

class FakeProcesses final : public ProcessArguments {
public:
    std::optional<QByteArray> argumentArea(qint64 pid) const override {
        // A pid with an empty area still differs from an unknown pid, which gives nullopt.
        if (!areas.contains(pid)) return std::nullopt;
        return areas.value(pid);
    }
    bool terminate(qint64 pid) override {
        // Leaves areas alone, so argumentArea() still answers for a terminated pid until the test
        // removes it.
        terminated << pid;
        return true;
    }
    QHash<qint64, QByteArray> areas;
    QList<qint64> terminated;
};

class FakeCatalogue final : public AppCatalogue {
public:
    std::optional<QString> applicationPath(const QString& appID) const override {
        // Misses count too, so a test can tell whether an unknown identifier is looked up again.
        ++lookups;
        if (!apps.contains(appID)) return std::nullopt;
        return apps.value(appID);
    }
    QImage icon(const QString& path, int pixels) const override {
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(colors.value(path, Qt::gray));
        return image;
    }
    QHash<QString, QString> apps;  // identifier → path
    QHash<QString, QColor> colors; // path → icon colour
    mutable int lookups = 0;
};

} // namespace velmora::test
