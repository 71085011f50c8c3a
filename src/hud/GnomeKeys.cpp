#include "hud/GnomeKeys.h"

#include <QStringList>

#include <algorithm>

namespace velmora {
namespace {

const QString statePref = QStringLiteral("gnomeKeys/state");
const QString savedPrefix = QStringLiteral("gnomeKeys/saved/");
const QString listKey = QStringLiteral("custom-keybindings");
// What the store holds for a key that had GNOME's default: reset, not set, on the way back.
const QString heldDefault = QStringLiteral("<default>");
const QString savingState = QStringLiteral("saving");
const QString takenState = QStringLiteral("taken");
const QString emptyBinding = QStringLiteral("@as []");

// The strings of a GVariant string-array text ("['a', 'b']", "@as []"); quotes of either kind
// with backslash escapes, as GLib prints them.
QStringList parseStrings(const QString& text) {
    QStringList result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar quote = text[i];
        if (quote != QLatin1Char('\'') && quote != QLatin1Char('"')) continue;
        QString item;
        for (++i; i < text.size() && text[i] != quote; ++i) {
            if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) ++i;
            item += text[i];
        }
        result << item;
    }
    return result;
}

QString printStrings(const QStringList& items) {
    if (items.isEmpty()) return emptyBinding;
    QStringList quoted;
    for (QString item : items) {
        item.replace(QLatin1String("\\"), QLatin1String("\\\\"))
            .replace(QLatin1String("'"), QLatin1String("\\'"));
        quoted << QLatin1Char('\'') + item + QLatin1Char('\'');
    }
    return QLatin1Char('[') + quoted.join(QLatin1String(", ")) + QLatin1Char(']');
}

QString printString(QString text) {
    text.replace(QLatin1String("\\"), QLatin1String("\\\\"))
        .replace(QLatin1String("'"), QLatin1String("\\'"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// A word for GNOME's command line (split like a shell would): quoted unless plainly safe.
QString shellWord(const QString& word) {
    const bool plain = !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) {
        return c.isLetterOrNumber() || QStringLiteral("/._-+=:,@").contains(c);
    });
    if (plain) return word;
    QString quoted = word;
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

GnomeKeys::GnomeKeys(GSettingsAccess& settings, KeyValueStore& store, QString program)
    : m_settings(settings), m_store(store), m_program(std::move(program)) {}

const std::vector<QString>& GnomeKeys::takenKeys() {
    static const std::vector<QString> keys{
        QStringLiteral("volume-up"),
        QStringLiteral("volume-up-static"),
        QStringLiteral("volume-down"),
        QStringLiteral("volume-down-static"),
        QStringLiteral("volume-mute"),
        QStringLiteral("volume-mute-static"),
        QStringLiteral("screen-brightness-up"),
        QStringLiteral("screen-brightness-up-static"),
        QStringLiteral("screen-brightness-down"),
        QStringLiteral("screen-brightness-down-static"),
    };
    return keys;
}

const std::vector<GnomeKeys::Custom>& GnomeKeys::customShortcuts() {
    // The plain keys, and Shift+Alt for the quarter steps, as the key tap reads them.
    static const std::vector<Custom> list{
        {QStringLiteral("velmora-volume-up"), QStringLiteral("XF86AudioRaiseVolume"),
         QStringLiteral("--volume up")},
        {QStringLiteral("velmora-volume-down"), QStringLiteral("XF86AudioLowerVolume"),
         QStringLiteral("--volume down")},
        {QStringLiteral("velmora-mute"), QStringLiteral("XF86AudioMute"), QStringLiteral("--volume mute")},
        {QStringLiteral("velmora-brightness-up"), QStringLiteral("XF86MonBrightnessUp"),
         QStringLiteral("--brightness up")},
        {QStringLiteral("velmora-brightness-down"), QStringLiteral("XF86MonBrightnessDown"),
         QStringLiteral("--brightness down")},
        {QStringLiteral("velmora-volume-up-fine"), QStringLiteral("<Shift><Alt>XF86AudioRaiseVolume"),
         QStringLiteral("--volume up --fine")},
        {QStringLiteral("velmora-volume-down-fine"), QStringLiteral("<Shift><Alt>XF86AudioLowerVolume"),
         QStringLiteral("--volume down --fine")},
        {QStringLiteral("velmora-brightness-up-fine"), QStringLiteral("<Shift><Alt>XF86MonBrightnessUp"),
         QStringLiteral("--brightness up --fine")},
        {QStringLiteral("velmora-brightness-down-fine"), QStringLiteral("<Shift><Alt>XF86MonBrightnessDown"),
         QStringLiteral("--brightness down --fine")},
    };
    return list;
}

QString GnomeKeys::customPath(const Custom& custom) const {
    return QLatin1String(customPrefix) + custom.id + QLatin1Char('/');
}

bool GnomeKeys::isAvailable() {
    return m_settings.hasKey(QLatin1String(schema), listKey);
}

std::vector<QString> GnomeKeys::presentKeys() {
    std::vector<QString> present;
    for (const QString& key : takenKeys())
        if (m_settings.hasKey(QLatin1String(schema), key)) present.push_back(key);
    return present;
}

bool GnomeKeys::isTakenOver() const {
    return stored::toString(m_store.value(statePref)).value_or(QString()) == takenState;
}

bool GnomeKeys::holdsKeys() {
    if (!isAvailable()) return false;
    for (const QString& key : presentKeys()) {
        const QStringList bindings =
            parseStrings(m_settings.value(QLatin1String(schema), {}, key).value_or(QString()));
        if (std::any_of(bindings.begin(), bindings.end(), [](const QString& b) { return !b.isEmpty(); }))
            return true;
    }
    return false;
}

bool GnomeKeys::takeOver() {
    if (!isAvailable()) return false;
    const QString schemaId = QLatin1String(schema);
    std::vector<QString> keys = presentKeys();

    // 1. Save first: whatever happens after, GNOME's values can be put back. A second take-over
    // (GNOME's bindings came back meanwhile) keeps the values saved the first time.
    if (!isTakenOver()) {
        keys.push_back(listKey);
        for (const QString& key : keys)
            m_store.setValue(savedPrefix + key,
                             m_settings.userValue(schemaId, {}, key).value_or(heldDefault));
        keys.pop_back();
        m_store.setValue(statePref, savingState);
    }

    // 2. GNOME lets the keys go.
    bool ok = true;
    for (const QString& key : keys)
        ok = m_settings.setValue(schemaId, {}, key, emptyBinding) && ok;

    // 3. Its custom shortcuts run the control commands instead.
    const QString customId = QLatin1String(customSchema);
    QStringList list = parseStrings(m_settings.value(schemaId, {}, listKey).value_or(QString()));
    for (const Custom& custom : customShortcuts()) {
        const QString path = customPath(custom);
        ok = m_settings.setValue(customId, path, QStringLiteral("name"),
                                 printString(QStringLiteral("Velmora ") + custom.arguments)) &&
             ok;
        ok = m_settings.setValue(customId, path, QStringLiteral("command"),
                                 printString(shellWord(m_program) + QLatin1Char(' ') + custom.arguments)) &&
             ok;
        ok =
            m_settings.setValue(customId, path, QStringLiteral("binding"), printString(custom.binding)) && ok;
        if (!list.contains(path)) list << path;
    }
    ok = m_settings.setValue(schemaId, {}, listKey, printStrings(list)) && ok;
    m_settings.sync();
    if (!ok) {
        // A half-done take-over helps nobody: everything goes back.
        giveBack();
        return false;
    }
    m_store.setValue(statePref, takenState);
    return true;
}

void GnomeKeys::removeCustomShortcuts() {
    const QString customId = QLatin1String(customSchema);
    for (const Custom& custom : customShortcuts())
        for (const char* key : {"name", "command", "binding"})
            m_settings.reset(customId, customPath(custom), QLatin1String(key));
}

void GnomeKeys::giveBack() {
    if (stored::toString(m_store.value(statePref)).value_or(QString()).isEmpty()) return;
    const QString schemaId = QLatin1String(schema);
    for (const QString& key : takenKeys()) {
        const std::optional<QString> saved = stored::toString(m_store.value(savedPrefix + key));
        if (!saved) continue;
        if (*saved == heldDefault)
            m_settings.reset(schemaId, {}, key);
        else
            m_settings.setValue(schemaId, {}, key, *saved);
    }

    // The list goes back exactly unless the user changed it meanwhile; then only ours leave it.
    QStringList ours;
    for (const Custom& custom : customShortcuts())
        ours << customPath(custom);
    QStringList list = parseStrings(m_settings.value(schemaId, {}, listKey).value_or(QString()));
    list.removeIf([&ours](const QString& path) { return ours.contains(path); });
    const QString savedList = stored::toString(m_store.value(savedPrefix + listKey)).value_or(heldDefault);
    const QStringList before = savedList == heldDefault ? QStringList() : parseStrings(savedList);
    if (list == before && savedList == heldDefault)
        m_settings.reset(schemaId, {}, listKey);
    else if (list == before)
        m_settings.setValue(schemaId, {}, listKey, savedList);
    else
        m_settings.setValue(schemaId, {}, listKey, printStrings(list));
    removeCustomShortcuts();
    m_settings.sync();

    // Forgotten only once GNOME has everything back.
    m_store.remove(statePref);
    for (const QString& key : takenKeys())
        m_store.remove(savedPrefix + key);
    m_store.remove(savedPrefix + listKey);
}

void GnomeKeys::recover() {
    if (stored::toString(m_store.value(statePref)).value_or(QString()) == savingState) giveBack();
}

} // namespace velmora
