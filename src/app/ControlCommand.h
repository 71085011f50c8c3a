#pragma once

namespace velmora {

// The command lines that press a media key in the running instance (or, with none running, change
// the level directly: see PressWithoutInstance):
//   velmora --volume up|down|mute [--fine]
//   velmora --brightness up|down [--fine]
// and `velmora --help`, `velmora --version`, answered here.
// They reach it over its D-Bus name, through the method Press(s key, b fine) of the interface
// org.velmora.Velmora at /org/velmora/Velmora, which other programs may call as well.
// This side links no Qt and no C++ library at all: a key binding that runs it pays for little more
// than libdbus.
struct ControlCommand {
    enum class Kind { press, help, version, invalid };
    Kind kind = Kind::invalid;
    const char* key = nullptr; // the key's name on the bus: "volume-up", "mute", "brightness-down", …
    bool fine = false;

    // The arguments after the program's name; an empty list is not a control command.
    static ControlCommand parse(int count, const char* const* args);
    static const char* usage();
};

// Presses a key with no instance running; the exit status.
using PressWithoutInstance = int (*)(const char* key, bool fine);

// The client side of the command line, run in place of the application. Returns the exit status:
// 0 when the key changed or showed a level (or for help and the version); 1 when it could not, after
// one line saying why ("velmora: no sound server", "velmora: no backlight"); 2 for a bad command
// line. With no instance on the session bus (or no session bus) the key goes to `withoutInstance`.
int runControlCommand(int argc, char** argv, PressWithoutInstance withoutInstance);

} // namespace velmora
