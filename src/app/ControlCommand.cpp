/*
 * Carries out one control command and ends the process. ControlCommand::parse() turns the
 * arguments into a request, and runControlCommand() prints help, the version or the usage text
 * itself. A key goes to press(), which calls the running instance over the session bus and turns
 * its answer into the exit status. If there is no bus, or nobody owns the name, the key goes to
 * the withoutInstance callback.
 */
#include "app/ControlCommand.h"

#include "app/BusNames.h"

#include <dbus/dbus.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velmora {
namespace {

// Bounds how long a key binding can hang on an instance that does not answer; running out of time
// gives exit status 1, not a direct press.
constexpr int callTimeoutMs = 3000;

// `a` need not end at `length`: in "--volume=up" only the first 8 characters are compared.
// Checking b's length first keeps a prefix such as "--vol" from matching.
bool same(const char* a, const char* b, size_t length) {
    return std::strlen(b) == length && std::strncmp(a, b, length) == 0;
}

// The key that `--volume ACTION` or `--brightness ACTION` presses; null for anything else.
const char* keyFor(const char* what, size_t whatLength, const char* action) {
    if (same(what, "--volume", whatLength)) {
        if (std::strcmp(action, "up") == 0) return "volume-up";
        if (std::strcmp(action, "down") == 0) return "volume-down";
        if (std::strcmp(action, "mute") == 0) return "mute";
    } else if (same(what, "--brightness", whatLength)) {
        if (std::strcmp(action, "up") == 0) return "brightness-up";
        if (std::strcmp(action, "down") == 0) return "brightness-down";
    }
    return nullptr;
}

// Only these errors show that no instance got the press. After a timeout it may still act on the
// key, so pressing directly as well could change the level twice.
bool meansNotRunning(const DBusError& error) {
    return dbus_error_has_name(&error, DBUS_ERROR_SERVICE_UNKNOWN) ||
           dbus_error_has_name(&error, DBUS_ERROR_NAME_HAS_NO_OWNER);
}

// What a key that the instance could not handle lacked.
const char* whyNot(const ControlCommand& command) {
    // 10 is the length of "brightness", so this covers both brightness keys; the rest, "mute"
    // included, need the sound server.
    return std::strncmp(command.key, "brightness", 10) == 0 ? "no backlight" : "no sound server";
}

// Sends the press and waits for the answer; the exit status.
int press(const ControlCommand& command, PressWithoutInstance withoutInstance) {
    DBusError error;
    dbus_error_init(&error);
    // Private: nothing else in this process shares it, and it is never closed (we leave at once).
    DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!connection) {
        dbus_error_free(&error);
        return withoutInstance(command.key, command.fine);
    }
    // libdbus makes bus connections end the process on disconnect by default; turned off, a lost
    // bus comes back as an error that can be reported.
    dbus_connection_set_exit_on_disconnect(connection, false);
    DBusMessage* call =
        dbus_message_new_method_call(bus::serviceName, bus::objectPath, bus::interfaceName, "Press");
    const char* key = command.key;
    // libdbus reads a dbus_bool_t through the pointer, which is wider than a C++ bool, so the flag
    // is copied first.
    const dbus_bool_t fine = command.fine;
    if (!call || !dbus_message_append_args(call, DBUS_TYPE_STRING, &key, DBUS_TYPE_BOOLEAN, &fine,
                                           DBUS_TYPE_INVALID)) {
        std::fputs("velmora: out of memory\n", stderr);
        return 1;
    }
    // Otherwise the bus could start an installed service to deliver the call, instead of replying
    // that nobody owns the name.
    dbus_message_set_auto_start(call, false);
    DBusMessage* answer = dbus_connection_send_with_reply_and_block(connection, call, callTimeoutMs, &error);
    if (answer) {
        // The instance answers whether the key did anything; a key that did nothing says why.
        dbus_bool_t handled = false;
        // A reply without a boolean fails here too and counts as a key not handled.
        if (dbus_message_get_args(answer, &error, DBUS_TYPE_BOOLEAN, &handled, DBUS_TYPE_INVALID) && handled)
            return 0;
        std::fprintf(stderr, "velmora: %s\n", whyNot(command));
        return 1;
    }
    if (meansNotRunning(error)) return withoutInstance(command.key, command.fine);
    std::fprintf(stderr, "velmora: %s\n", error.message ? error.message : "the call failed");
    return 1;
}

} // namespace

const char* ControlCommand::usage() {
    return "usage: velmora                                  start Velmora\n"
           "       velmora --volume up|down|mute [--fine]   press a volume key in Velmora\n"
           "       velmora --brightness up|down [--fine]    press a brightness key in Velmora\n"
           "       velmora --version                        print the version\n"
           "--fine takes quarter steps, as Shift+Alt with the key does. With no Velmora running the\n"
           "command changes the level itself and the desktop shows it.\n";
}

ControlCommand ControlCommand::parse(int count, const char* const* args) {
    // The kind starts as invalid, so each early return in the loop below rejects the whole command
    // line.
    ControlCommand command;
    if (count == 1 && (std::strcmp(args[0], "--help") == 0 || std::strcmp(args[0], "-h") == 0)) {
        command.kind = Kind::help;
        return command;
    }
    if (count == 1 && std::strcmp(args[0], "--version") == 0) {
        command.kind = Kind::version;
        return command;
    }
    const char* key = nullptr;
    bool fine = false;
    for (int i = 0; i < count; ++i) {
        const char* arg = args[i];
        if (std::strcmp(arg, "--fine") == 0) {
            if (fine) return command; // twice: a typo, not a wish
            fine = true;
            continue;
        }
        // Both spellings work: "--volume=up" splits at '=' into length 8 and "up", while "--volume
        // up" takes the next argument and skips it in the loop. A missing action stays empty,
        // which matches no key.
        size_t whatLength = std::strlen(arg);
        const char* action = "";
        if (const char* eq = std::strchr(arg, '=')) {
            whatLength = size_t(eq - arg);
            action = eq + 1;
        } else if (i + 1 < count) {
            action = args[++i];
        }
        if (key) return command; // one key per command
        key = keyFor(arg, whatLength, action);
        if (!key) return command;
    }
    // Reached without a key by an empty list or by "--fine" alone.
    if (!key) return command;
    command.kind = Kind::press;
    command.key = key;
    command.fine = fine;
    return command;
}

int runControlCommand(int argc, char** argv, PressWithoutInstance withoutInstance) {
    const ControlCommand command = ControlCommand::parse(argc - 1, argv + 1);
    int status = 0;
    if (command.kind == ControlCommand::Kind::help) {
        std::fputs(ControlCommand::usage(), stdout);
    } else if (command.kind == ControlCommand::Kind::version) {
        std::fputs("velmora " VELMORA_VERSION "\n", stdout);
    } else if (command.kind == ControlCommand::Kind::invalid) {
        std::fputs(ControlCommand::usage(), stderr);
        status = 2;
    } else {
        status = press(command, withoutInstance);
    }
    // The private connection is left open: closing it gains nothing, the process ends here.
    std::fflush(stdout);
    std::fflush(stderr);
    // _Exit runs no exit handlers or static destructors and need not flush stdio, hence the two
    // flushes before it.
    std::_Exit(status);
}

} // namespace velmora
