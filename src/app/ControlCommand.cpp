#include "app/ControlCommand.h"

#include <dbus/dbus.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velmora {
namespace {

constexpr int callTimeoutMs = 3000;

// The bus names of SingleInstance; spelled here because this side links none of the application.
constexpr const char* serviceName = "org.velmora.Velmora";
constexpr const char* objectPath = "/org/velmora/Velmora";
constexpr const char* interfaceName = "org.velmora.Velmora";

const char* keyFor(const std::string& what, const std::string& action) {
    if (what == "--volume") {
        if (action == "up") return "volume-up";
        if (action == "down") return "volume-down";
        if (action == "mute") return "mute";
    } else if (what == "--brightness") {
        if (action == "up") return "brightness-up";
        if (action == "down") return "brightness-down";
    }
    return nullptr;
}

bool meansNotRunning(const DBusError& error) {
    return dbus_error_has_name(&error, DBUS_ERROR_SERVICE_UNKNOWN) ||
           dbus_error_has_name(&error, DBUS_ERROR_NAME_HAS_NO_OWNER);
}

// Sends the press and waits for the answer; the exit status.
int press(const ControlCommand& command) {
    DBusError error;
    dbus_error_init(&error);
    // Private: nothing else in this process shares it, and it is never closed (we leave at once).
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!bus) {
        dbus_error_free(&error);
        std::fputs("velmora: not running\n", stderr);
        return 1;
    }
    dbus_connection_set_exit_on_disconnect(bus, false);
    DBusMessage* call = dbus_message_new_method_call(serviceName, objectPath, interfaceName, "Press");
    const char* key = command.key;
    const dbus_bool_t fine = command.fine;
    if (!call || !dbus_message_append_args(call, DBUS_TYPE_STRING, &key, DBUS_TYPE_BOOLEAN, &fine,
                                           DBUS_TYPE_INVALID)) {
        std::fputs("velmora: out of memory\n", stderr);
        return 1;
    }
    dbus_message_set_auto_start(call, false);
    DBusMessage* answer = dbus_connection_send_with_reply_and_block(bus, call, callTimeoutMs, &error);
    if (answer) return 0;
    if (meansNotRunning(error))
        std::fputs("velmora: not running\n", stderr);
    else
        std::fprintf(stderr, "velmora: %s\n", error.message ? error.message : "the call failed");
    return 1;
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
    const char* key = nullptr;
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
    command.key = key;
    command.fine = fine;
    return command;
}

int runControlCommand(int argc, char** argv) {
    const ControlCommand command = ControlCommand::parse(std::vector<std::string>(argv + 1, argv + argc));
    int status = 0;
    if (command.kind == ControlCommand::Kind::help) {
        std::fputs(ControlCommand::usage(), stdout);
    } else if (command.kind == ControlCommand::Kind::invalid) {
        std::fputs(ControlCommand::usage(), stderr);
        status = 2;
    } else {
        status = press(command);
    }
    // The private connection is left open: closing it gains nothing, the process ends here.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

} // namespace velmora
