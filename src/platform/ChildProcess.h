#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace velmora {

// A child process we started. Dropping the handle neither stops nor waits for the process.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    virtual qint64 pid() const = 0;
    // Sends SIGTERM. Does nothing once the process has exited (never signals a reused id).
    virtual void terminate() = 0;
};

// Starts programs directly (no shell, no PATH search) with our environment and working directory;
// standard input is the null device, and no other descriptor of ours is passed on.
class ChildProcessLauncher {
public:
    // Called on a background thread, one call at a time, with each non-empty read of the child's
    // standard output, in order. At end of file the handler is released (on that thread) and never
    // called again.
    using OutputHandler = std::function<void(QByteArrayView chunk)>;
    // Called once on a background thread after the child has exited.
    using ExitHandler = std::function<void()>;

    virtual ~ChildProcessLauncher() = default;

    // Runs `executable` with `arguments` (argv[1]…). Without an output handler the child's standard
    // output is the null device; without an error handler, so is its standard error (`onError` is
    // called like `onOutput`, with what the child writes there). Returns none when the program
    // could not be started; then no handler is ever called.
    virtual std::shared_ptr<ChildProcess> launch(const QString& executable, const QStringList& arguments,
                                                 OutputHandler onOutput, ExitHandler onExit,
                                                 OutputHandler onError = {}) = 0;
};

} // namespace velmora
