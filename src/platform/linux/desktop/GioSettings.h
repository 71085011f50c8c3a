#pragma once

#include "platform/GSettingsAccess.h"

namespace velmora {

// GSettings through GIO, on whatever backend the session uses (dconf on a desktop; the keyfile
// backend with GSETTINGS_BACKEND=keyfile).
class GioSettings final : public GSettingsAccess {
public:
    bool hasKey(const QString& schema, const QString& key) override;
    std::optional<QString> userValue(const QString& schema, const QString& path, const QString& key) override;
    std::optional<QString> defaultValue(const QString& schema, const QString& path,
                                        const QString& key) override;
    std::optional<QString> value(const QString& schema, const QString& path, const QString& key) override;
    bool setValue(const QString& schema, const QString& path, const QString& key,
                  const QString& text) override;
    void reset(const QString& schema, const QString& path, const QString& key) override;
    void sync() override;
};

} // namespace velmora
