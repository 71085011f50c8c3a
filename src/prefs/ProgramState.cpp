/*
 * Opens the program's own two stores and, on first use, empties the settings file of entries that
 * belong in them.
 */
#include "prefs/ProgramState.h"

#include "platform/linux/desktop/SettingsStore.h"
#include "platform/linux/desktop/StateStore.h"

namespace velmora {

void moveOutOfSettings(SettingsStore& settings, KeyValueStore& to, const QString& key) {
    // The slash keeps the match to whole path parts: "gnomeKeys/a" belongs to "gnomeKeys",
    // "gnomeKeysOld" does not.
    const QString under = key + u'/';
    const auto matches = [&](const QString& k) { return k == key || k.startsWith(under); };
    bool any = false;
    for (const QString& k : settings.keys()) {
        if (!matches(k)) continue;
        // Set before the copy is decided, so a key whose value `to` already holds is still cleared
        // from the settings.
        any = true;
        const QVariant v = settings.value(k);
        if (!to.value(k).isValid() && v.typeId() != qMetaTypeId<UnreadValue>()) to.setValue(k, v);
    }
    if (any) settings.removeWhere(matches);
}

ProgramState& ProgramState::shared() {
    static StateStore runtime(StateStore::runtimePath());
    static StateStore persistent(StateStore::persistentPath());
    // The initialiser of a function-local static runs once, so later calls skip the move. Both
    // stores are declared first because it fills them and keeps references to them.
    static ProgramState state = [] {
        SettingsStore& settings = SettingsStore::shared();
        moveOutOfSettings(settings, runtime, QStringLiteral("streamHelperPID"));
        // Desktop bindings saved by earlier versions, to be given back from their new home.
        for (const char* saved : {"gnomeKeys", "kdeKeys", "xfceKeys", "desktopKeys"})
            moveOutOfSettings(settings, persistent, QString::fromLatin1(saved));
        return ProgramState{runtime, persistent};
    }();
    return state;
}

} // namespace velmora
