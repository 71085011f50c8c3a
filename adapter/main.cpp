// The MPRIS bridge behind mediaremote-adapter.pl: follows the media players on the D-Bus session
// bus and reports the one that matters as JSON lines, or sends one playback command.
#include "adapter/Arguments.h"
#include "adapter/LineOutput.h"
#include "adapter/PlayerCommand.h"
#include "adapter/StreamCommand.h"
#include "platform/linux/kernel/SignalFdWatcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace velmora;
using namespace velmora::adapter;

namespace {

const char* const usage = "usage: mediaremote-adapter.pl FRAMEWORK stream [--micros] [--debounce=MS]\n"
                          "       mediaremote-adapter.pl FRAMEWORK send 0|1|2|3|4|5\n"
                          "       mediaremote-adapter.pl FRAMEWORK seek MICROS\n";

} // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const Arguments arguments = Arguments::parse(args);
    if (!arguments.error.isEmpty()) {
        std::fprintf(stderr, "mediaremote-adapter: %s\n%s", qPrintable(arguments.error), usage);
        return 2;
    }
    const bool streaming = arguments.command == Arguments::Command::stream;
    // The stream ends cleanly on SIGTERM and SIGINT through the event loop; they must be blocked
    // before the bus connection starts its thread. A command is short and keeps the defaults.
    if (streaming) SignalFdWatcher::blockSignals({SIGTERM, SIGINT});
    // A reader that went away shows as EPIPE on the next write, not as a fatal signal.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "mediaremote-adapter: cannot connect to the D-Bus session bus: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    if (!streaming) return runPlayerCommand(bus, arguments);

    SignalFdWatcher termination({SIGTERM, SIGINT}, [](int) { QCoreApplication::exit(0); });
    LineOutput output(STDOUT_FILENO);
    QObject::connect(&output, &LineOutput::closed, &app, [] { QCoreApplication::exit(0); });
    StreamCommand stream(bus, arguments.debounceMs, output);
    QObject::connect(&stream, &StreamCommand::busLost, &app, [] {
        std::fprintf(stderr, "mediaremote-adapter: lost the D-Bus session bus\n");
        QCoreApplication::exit(1);
    });
    stream.start();
    return QCoreApplication::exec();
}
