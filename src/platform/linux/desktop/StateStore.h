#pragma once

#include "platform/KeyValueStore.h"

#include <QSettings>

#include <memory>

namespace velmora {

// What the program writes for itself, in an INI file of its own, apart from the user's settings:
// under $XDG_RUNTIME_DIR for what lasts until the session ends (the adapter's process id), under
// $XDG_STATE_HOME for what must survive a restart. Writes are synced at once (through a temporary
// file and a rename); a write that fails says so once on standard error.
class StateStore final : public KeyValueStore {
public:
    explicit StateStore(const QString& filePath);

    // $XDG_RUNTIME_DIR/velmora/runtime.ini; under the state directory when the variable is unset.
    static QString runtimePath();
    // $XDG_STATE_HOME/velmora/state.ini (~/.local/state when unset).
    static QString persistentPath();

    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

    QString filePath() const { return m_settings.fileName(); }

private:
    void sync();

    mutable QSettings m_settings;
    bool m_toldFailure = false;
};

} // namespace velmora
