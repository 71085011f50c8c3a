#pragma once

#include "platform/KeyValueStore.h"

#include <QSettings>

#include <memory>

namespace velmora {

// KeyValueStore in an INI file under the XDG config directory. Every write is synced to disk at
// once (QSettings writes through a temporary file and renames it, so a crash leaves the old or the
// new file, never half of one). A file that cannot be read or parsed is moved aside and the store
// starts empty, so the program runs on its defaults and the user's file is not overwritten.
class SettingsStore final : public KeyValueStore {
public:
    explicit SettingsStore(const QString& filePath);

    // $XDG_CONFIG_HOME/velmora/velmora.conf (~/.config when unset).
    static QString defaultPath();

    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

    QString filePath() const { return m_path; }
    // Where a damaged file was moved at start-up; empty when the file was sound or absent.
    QString setAsidePath() const { return m_setAside; }

private:
    void setAsideIfDamaged();

    QString m_path;
    QString m_setAside;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace velmora
