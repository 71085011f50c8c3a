#pragma once

#include <QString>

#include <optional>

namespace velmora {

// The desktop's GSettings, as much as taking over GNOME's media keys needs. Values travel in
// GVariant text form ("['XF86AudioMute']", "'velmora'"). `path` names the place of a relocatable
// schema and is empty for a schema with a path of its own. Main thread only.
class GSettingsAccess {
public:
    virtual ~GSettingsAccess() = default;

    // False also when the schema is not installed (not a GNOME desktop).
    virtual bool hasKey(const QString& schema, const QString& key) = 0;
    // The value the user set, or none while the key holds its default.
    virtual std::optional<QString> userValue(const QString& schema, const QString& path,
                                             const QString& key) = 0;
    // The schema's default, or none when the key does not exist.
    virtual std::optional<QString> defaultValue(const QString& schema, const QString& path,
                                                const QString& key) = 0;
    // The value in effect, or none when the key does not exist.
    virtual std::optional<QString> value(const QString& schema, const QString& path, const QString& key) = 0;
    // False when the key does not exist, the text is not of its type, or the key is not writable.
    virtual bool setValue(const QString& schema, const QString& path, const QString& key,
                          const QString& text) = 0;
    // Back to the default: the user's value is gone.
    virtual void reset(const QString& schema, const QString& path, const QString& key) = 0;
    // Writes everything out before returning.
    virtual void sync() = 0;
};

} // namespace velmora
