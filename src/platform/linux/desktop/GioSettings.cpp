/*
 * Reads and writes GSettings keys as GVariant text through a GIO library that is loaded on first
 * use. The methods that touch a value go through openKey(), which checks schema, key and path
 * before a settings object is made, because GIO ends the process over a missing schema or a bad
 * path. What fails that check, or a library that does not load, comes back as no value or false.
 * Settings objects live for one call only; the function table behind gio() is the one shared
 * state.
 */
#include "platform/linux/desktop/GioSettings.h"

#include <QByteArray>

// gio.h declares a member named `signals`, which Qt defines as a macro; the files built after this
// one in the same unit still need it.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <dlfcn.h>

#include <memory>

namespace velmora {
namespace {

// GIO is loaded the first time settings are read, not with the program: outside GNOME it is never
// needed, and with GObject, libmount, libblkid and libselinux it holds about 1 MB of every process
// that links it. Only its declarations come from the headers.
#define VELMORA_GIO_FUNCTIONS(F)                                                                             \
    F(g_object_unref)                                                                                        \
    F(g_free)                                                                                                \
    F(g_error_free)                                                                                          \
    F(g_variant_unref)                                                                                       \
    F(g_variant_print)                                                                                       \
    F(g_variant_parse)                                                                                       \
    F(g_settings_schema_source_get_default)                                                                  \
    F(g_settings_schema_source_lookup)                                                                       \
    F(g_settings_schema_unref)                                                                               \
    F(g_settings_schema_has_key)                                                                             \
    F(g_settings_schema_get_path)                                                                            \
    F(g_settings_schema_get_key)                                                                             \
    F(g_settings_schema_key_get_value_type)                                                                  \
    F(g_settings_schema_key_range_check)                                                                     \
    F(g_settings_schema_key_get_default_value)                                                               \
    F(g_settings_schema_key_unref)                                                                           \
    F(g_settings_new_full)                                                                                   \
    F(g_settings_get_user_value)                                                                             \
    F(g_settings_get_value)                                                                                  \
    F(g_settings_set_value)                                                                                  \
    F(g_settings_reset)                                                                                      \
    F(g_settings_sync)

// One pointer per listed function, under the function's own name. A GIO function used below must
// be in the list, since calls go through this table.
struct Gio {
// decltype only looks at the declaration, so naming the function here does not make the program
// link against GIO.
#define VELMORA_GIO_POINTER(name) decltype(&::name) name = nullptr;
    VELMORA_GIO_FUNCTIONS(VELMORA_GIO_POINTER)
#undef VELMORA_GIO_POINTER
};

// The library's functions, or null when it cannot be loaded (then no schema is installed, as far
// as we can tell). Loaded once and kept: GIO's types cannot be unloaded.
const Gio* gio() {
    // A static local is initialised once, even with several threads, and it keeps a failure too:
    // if the library is missing at the first call, later calls return null without another try.
    static const Gio* const loaded = []() -> const Gio* {
        void* library = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        static Gio functions;
        bool complete = true;
#define VELMORA_GIO_LOOKUP(name)                                                                             \
    functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                             \
    complete = complete && functions.name;
        // One missing symbol makes the whole table count as not loaded, so callers test gio()
        // alone and not each pointer.
        VELMORA_GIO_FUNCTIONS(VELMORA_GIO_LOOKUP)
#undef VELMORA_GIO_LOOKUP
        return complete ? &functions : nullptr;
    }();
    return loaded;
}

// The deleters call gio() without a test: a non-null object can only have come from a loaded
// table, and that stays for the life of the process.
struct GObjectUnref {
    void operator()(gpointer p) const {
        if (p) gio()->g_object_unref(p);
    }
};
struct SchemaUnref {
    void operator()(GSettingsSchema* p) const {
        if (p) gio()->g_settings_schema_unref(p);
    }
};
struct VariantUnref {
    void operator()(GVariant* p) const {
        if (p) gio()->g_variant_unref(p);
    }
};
using SchemaRef = std::unique_ptr<GSettingsSchema, SchemaUnref>;
using SettingsRef = std::unique_ptr<GSettings, GObjectUnref>;
using VariantRef = std::unique_ptr<GVariant, VariantUnref>;

// Null when GIO is not loaded, no schemas are installed or this one is unknown. TRUE also searches
// the parent sources, so a schema in any of the system's data directories is found.
SchemaRef lookupSchema(const QString& schema) {
    if (!gio()) return nullptr;
    GSettingsSchemaSource* source = gio()->g_settings_schema_source_get_default();
    if (!source) return nullptr;
    return SchemaRef(gio()->g_settings_schema_source_lookup(source, schema.toUtf8().constData(), TRUE));
}

// The schema and its settings at `path` when the key exists; a relocatable schema needs a path,
// a fixed one takes none.
struct Opened {
    // Members are destroyed in reverse order, so the settings are released before the schema they
    // were made from.
    SchemaRef schema;
    SettingsRef settings;
};
std::optional<Opened> openKey(const QString& schemaId, const QString& path, const QString& key) {
    SchemaRef schema = lookupSchema(schemaId);
    if (!schema || !gio()->g_settings_schema_has_key(schema.get(), key.toUtf8().constData()))
        return std::nullopt;
    const bool relocatable = gio()->g_settings_schema_get_path(schema.get()) == nullptr;
    // Refuses both mismatches: a relocatable schema with an empty path (true == true) and a fixed
    // schema with a path given (false == false).
    if (relocatable == path.isEmpty()) return std::nullopt;
    // A path must start and end with a slash and hold no empty segment; GIO aborts otherwise.
    if (relocatable && (!path.startsWith(QLatin1Char('/')) || !path.endsWith(QLatin1Char('/')) ||
                        path.contains(QLatin1String("//"))))
        return std::nullopt;
    const QByteArray pathBytes = path.toUtf8();
    // The first null selects the default backend; a null path makes GIO use the one the fixed
    // schema declares.
    GSettings* settings =
        gio()->g_settings_new_full(schema.get(), nullptr, relocatable ? pathBytes.constData() : nullptr);
    return Opened{std::move(schema), SettingsRef(settings)};
}

// FALSE leaves out type annotations: an unsigned 5 prints as "5", not "uint32 5", and a string
// keeps its quotes. setValue() can read this text back because it supplies the key's type itself.
QString printed(GVariant* value) {
    gchar* text = gio()->g_variant_print(value, FALSE);
    const QString result = QString::fromUtf8(text);
    gio()->g_free(text);
    return result;
}

} // namespace

// Needs no path, so it also answers for relocatable schemas, where openKey() would ask for one.
bool GioSettings::hasKey(const QString& schema, const QString& key) {
    SchemaRef found = lookupSchema(schema);
    return found && gio()->g_settings_schema_has_key(found.get(), key.toUtf8().constData());
}

// None also when the key exists but the user has not set it; value() would then give the default.
std::optional<QString> GioSettings::userValue(const QString& schema, const QString& path,
                                              const QString& key) {
    auto opened = openKey(schema, path, key);
    if (!opened) return std::nullopt;
    VariantRef value(gio()->g_settings_get_user_value(opened->settings.get(), key.toUtf8().constData()));
    if (!value) return std::nullopt;
    return printed(value.get());
}

// Comes from the schema, whatever the user has set. The path must still suit the schema, as
// openKey() demands.
std::optional<QString> GioSettings::defaultValue(const QString& schema, const QString& path,
                                                 const QString& key) {
    auto opened = openKey(schema, path, key);
    if (!opened) return std::nullopt;
    GSettingsSchemaKey* schemaKey =
        gio()->g_settings_schema_get_key(opened->schema.get(), key.toUtf8().constData());
    VariantRef value(gio()->g_settings_schema_key_get_default_value(schemaKey));
    // The value holds its own reference, so the key can go before the value is printed.
    gio()->g_settings_schema_key_unref(schemaKey);
    if (!value) return std::nullopt;
    return printed(value.get());
}

// The effective value: the user's if set, else the default.
std::optional<QString> GioSettings::value(const QString& schema, const QString& path, const QString& key) {
    auto opened = openKey(schema, path, key);
    if (!opened) return std::nullopt;
    VariantRef value(gio()->g_settings_get_value(opened->settings.get(), key.toUtf8().constData()));
    if (!value) return std::nullopt;
    return printed(value.get());
}

// Takes text in GVariant form, so a string needs its quotes: 'abc', not abc. False when the key
// cannot be opened, the text does not parse as the key's type, the value is out of range or the
// key is not writable.
bool GioSettings::setValue(const QString& schema, const QString& path, const QString& key,
                           const QString& text) {
    auto opened = openKey(schema, path, key);
    if (!opened) return false;
    const QByteArray name = key.toUtf8();
    GSettingsSchemaKey* schemaKey = gio()->g_settings_schema_get_key(opened->schema.get(), name.constData());
    // The type belongs to the schema key, so the key is released only at the end, after parsing
    // and the range check.
    const GVariantType* type = gio()->g_settings_schema_key_get_value_type(schemaKey);
    const QByteArray bytes = text.toUtf8();
    GError* error = nullptr;
    // Given the expected type, "5" parses for an unsigned key without an annotation. With no end
    // pointer, text left over after the value is an error, and any error leaves the value null.
    VariantRef value(gio()->g_variant_parse(type, bytes.constData(), nullptr, nullptr, &error));
    if (error) gio()->g_error_free(error);
    bool ok = false;
    // A value out of the key's range or choices is refused here rather than by a GIO critical.
    if (value && gio()->g_settings_schema_key_range_check(schemaKey, value.get()))
        ok = gio()->g_settings_set_value(opened->settings.get(), name.constData(), value.get());
    gio()->g_settings_schema_key_unref(schemaKey);
    return ok;
}

// Drops the user's value, so userValue() has none again and value() falls back to the default. A
// key that cannot be opened is ignored.
void GioSettings::reset(const QString& schema, const QString& path, const QString& key) {
    auto opened = openKey(schema, path, key);
    if (opened) gio()->g_settings_reset(opened->settings.get(), key.toUtf8().constData());
}

// GSettings hands writes to its backend and may return before they are stored; this blocks until
// they are. A process that exits soon after setValue() or reset() needs it, or the change may be
// lost.
void GioSettings::sync() {
    if (gio()) gio()->g_settings_sync();
}

} // namespace velmora
