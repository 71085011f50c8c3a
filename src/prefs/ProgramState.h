#pragma once

#include <QString>

namespace velmora {

class KeyValueStore;
class SettingsStore;

// What the program writes for itself, kept apart from the user's settings.
struct ProgramState {
    // Until the session ends: the now-playing adapter's process id.
    KeyValueStore& runtime;
    // Across restarts: what must be given back later (desktop bindings that were taken over).
    KeyValueStore& persistent;

    // Over the XDG runtime and state directories, created once on first use. Creating it moves
    // what earlier versions kept in the user's settings file (the adapter's process id into
    // `runtime`, saved desktop bindings into `persistent`) out of it, once.
    static ProgramState& shared();
};

// Moves `key` and every key under "key/" from the user's settings to `to` (a value already in
// `to` wins) and removes them from the settings file with one write; nothing when none is there.
void moveOutOfSettings(SettingsStore& settings, KeyValueStore& to, const QString& key);

} // namespace velmora
