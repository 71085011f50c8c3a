#include "platform/linux/GioSettings.h"

#include <QByteArray>

// gio.h declares a member named `signals`, which Qt defines as a macro; the files built after this
// one in the same unit still need it.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <memory>

namespace velmora {
namespace {

struct GObjectUnref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
struct SchemaUnref {
    void operator()(GSettingsSchema* p) const {
        if (p) g_settings_schema_unref(p);
    }
};
struct VariantUnref {
    void operator()(GVariant* p) const {
        if (p) g_variant_unref(p);
    }
};
using SchemaRef = std::unique_ptr<GSettingsSchema, SchemaUnref>;
using SettingsRef = std::unique_ptr<GSettings, GObjectUnref>;
using VariantRef = std::unique_ptr<GVariant, VariantUnref>;

SchemaRef lookupSchema(const QString& schema) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return nullptr;
    return SchemaRef(g_settings_schema_source_lookup(source, schema.toUtf8().constData(), TRUE));
}

// The schema and its settings at `path` when the key exists; a relocatable schema needs a path,
// a fixed one takes none.
struct Opened {
    SchemaRef schema;
    SettingsRef settings;
};
std::optional<Opened> openKey(const QString& schemaId, const QString& path, const QString& key) {
    SchemaRef schema = lookupSchema(schemaId);
    if (!schema || !g_settings_schema_has_key(schema.get(), key.toUtf8().constData())) return std::nullopt;
    const bool relocatable = g_settings_schema_get_path(schema.get()) == nullptr;
    if (relocatable == path.isEmpty()) return std::nullopt;
    // A path must start and end with a slash and hold no empty segment; GIO aborts otherwise.
    if (relocatable && (!path.startsWith(QLatin1Char('/')) || !path.endsWith(QLatin1Char('/')) ||
                        path.contains(QLatin1String("//"))))
        return std::nullopt;
    const QByteArray pathBytes = path.toUtf8();
    GSettings* settings =
        g_settings_new_full(schema.get(), nullptr, relocatable ? pathBytes.constData() : nullptr);
    return Opened{std::move(schema), SettingsRef(settings)};
}

QString printed(GVariant* value) {
    gchar* text = g_variant_print(value, FALSE);
    const QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

} // namespace

bool GioSettings::hasKey(const QString& schema, const QString& key) {
    SchemaRef found = lookupSchema(schema);
    return found && g_settings_schema_has_key(found.get(), key.toUtf8().constData());
}

std::optional<QString> GioSettings::userValue(const QString& schema, const QString& path,
                                              const QString& key) {
    auto opened = openKey(schema, path, key);
    if (!opened) return std::nullopt;
    VariantRef value(g_settings_get_user_value(opened->settings.get(), key.toUtf8().constData()));
    if (!value) return std::nullopt;
    return printed(value.get());
}

std::optional<QString> GioSettings::value(const QString& schema, const QString& path, const QString& key) {
    auto opened = openKey(schema, path, key);
    if (!opened) return std::nullopt;
    VariantRef value(g_settings_get_value(opened->settings.get(), key.toUtf8().constData()));
    if (!value) return std::nullopt;
    return printed(value.get());
}

bool GioSettings::setValue(const QString& schema, const QString& path, const QString& key,
                           const QString& text) {
    auto opened = openKey(schema, path, key);
    if (!opened) return false;
    const QByteArray name = key.toUtf8();
    GSettingsSchemaKey* schemaKey = g_settings_schema_get_key(opened->schema.get(), name.constData());
    const GVariantType* type = g_settings_schema_key_get_value_type(schemaKey);
    const QByteArray bytes = text.toUtf8();
    GError* error = nullptr;
    VariantRef value(g_variant_parse(type, bytes.constData(), nullptr, nullptr, &error));
    if (error) g_error_free(error);
    bool ok = false;
    // A value out of the key's range or choices is refused here rather than by a GIO critical.
    if (value && g_settings_schema_key_range_check(schemaKey, value.get()))
        ok = g_settings_set_value(opened->settings.get(), name.constData(), value.get());
    g_settings_schema_key_unref(schemaKey);
    return ok;
}

void GioSettings::reset(const QString& schema, const QString& path, const QString& key) {
    auto opened = openKey(schema, path, key);
    if (opened) g_settings_reset(opened->settings.get(), key.toUtf8().constData());
}

void GioSettings::sync() {
    g_settings_sync();
}

} // namespace velmora
