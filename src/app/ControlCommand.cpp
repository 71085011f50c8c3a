#include "app/ControlCommand.h"

#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>

#include <cstdio>
#include <cstdlib>

namespace velmora {
namespace {

constexpr int callTimeoutMs = 3000;

std::optional<MediaKeyTap::Key> keyFor(const std::string& what, const std::string& action) {
    using Key = MediaKeyTap::Key;
    if (what == "--volume") {
        if (action == "up") return Key::volumeUp;
        if (action == "down") return Key::volumeDown;
        if (action == "mute") return Key::mute;
    } else if (what == "--brightness") {
        if (action == "up") return Key::brightnessUp;
        if (action == "down") return Key::brightnessDown;
    }
    return std::nullopt;
}

// The key's name for the D-Bus method; the program links no more than Qt Core and D-Bus, so the
// names are spelled here.
const char* busName(MediaKeyTap::Key key) {
    switch (key) {
    case MediaKeyTap::Key::volumeUp:
        return "volume-up";
    case MediaKeyTap::Key::volumeDown:
        return "volume-down";
    case MediaKeyTap::Key::mute:
        return "mute";
    case MediaKeyTap::Key::brightnessUp:
        return "brightness-up";
    case MediaKeyTap::Key::brightnessDown:
        return "brightness-down";
    }
    return "";
}

} // namespace

const char* ControlCommand::usage() {
    return "usage: velmora                                  start Velmora\n"
           "       velmora --volume up|down|mute [--fine]   press a volume key in the running Velmora\n"
           "       velmora --brightness up|down [--fine]    press a brightness key in the running Velmora\n"
           "--fine takes quarter steps, as Shift+Alt with the key does.\n";
}

ControlCommand ControlCommand::parse(const std::vector<std::string>& args) {
    ControlCommand command;
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        command.kind = Kind::help;
        return command;
    }
    std::optional<MediaKeyTap::Key> key;
    bool fine = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--fine") {
            if (fine) return command; // twice: a typo, not a wish
            fine = true;
            continue;
        }
        std::string what = arg;
        std::string action;
        if (const auto eq = arg.find('='); eq != std::string::npos) {
            what = arg.substr(0, eq);
            action = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            action = args[++i];
        }
        if (key) return command; // one key per command
        key = keyFor(what, action);
        if (!key) return command;
    }
    if (!key) return command;
    command.kind = Kind::press;
    command.press = MediaKeyTap::Press{*key, fine};
    return command;
}

int runControlCommand(int argc, char** argv) {
    const ControlCommand command = ControlCommand::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (command.kind == ControlCommand::Kind::help) {
        std::fputs(ControlCommand::usage(), stdout);
        return 0;
    }
    if (command.kind == ControlCommand::Kind::invalid) {
        std::fputs(ControlCommand::usage(), stderr);
        return 2;
    }

    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fputs("velmora: not running\n", stderr);
        return 1;
    }
    auto call = QDBusMessage::createMethodCall(
        QString::fromLatin1(SingleInstance::serviceName), QString::fromLatin1(SingleInstance::objectPath),
        QString::fromLatin1(SingleInstance::interfaceName), QStringLiteral("Press"));
    call << QString::fromLatin1(busName(command.press.key)) << command.press.fine;
    call.setAutoStartService(false);
    const QDBusMessage answer = bus.call(call, QDBus::Block, callTimeoutMs);
    int status = 0;
    if (answer.type() == QDBusMessage::ErrorMessage) {
        const QString error = answer.errorName();
        if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
            error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            std::fputs("velmora: not running\n", stderr);
        else
            std::fprintf(stderr, "velmora: %s\n", qPrintable(answer.errorMessage()));
        status = 1;
    }
    // Nothing here needs tearing down, and Qt's D-Bus thread may still be busy with the
    // connection while the application object goes: leave at once.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

} // namespace velmora
