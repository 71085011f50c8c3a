#include "hud/GnomeKeys.h"

#include <QStringList>

#include <algorithm>

namespace velmora {
namespace {

const QString statePref = QStringLiteral("gnomeKeys/state");
const QString savedPrefix = QStringLiteral("gnomeKeys/saved/");
const QString shortcutsPref = QStringLiteral("gnomeKeys/shortcuts");
const QString listKey = QStringLiteral("custom-keybindings");
// What the store holds for a key that had GNOME's default: reset, not set, on the way back.
const QString heldDefault = QStringLiteral("<default>");
const QString savingState = QStringLiteral("saving");
const QString takenState = QStringLiteral("taken");
const QString emptyBinding = QStringLiteral("@as []");
const QString noBinding = QStringLiteral("['']"); // also empty, as GNOME 43's defaults are
const QLatin1String staticSuffix("-static");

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
    // GNOME 43 has each volume key plain, quiet (Alt) and precise (Shift), each also -static; older
    // versions fewer of them, and those absent are skipped.
    static const std::vector<QString> keys = [] {
        std::vector<QString> list;
        const auto add = [&list](const QString& key) {
            list.push_back(key);
            list.push_back(key + QStringLiteral("-static"));
        };
        for (const char* key : {"volume-up", "volume-down", "volume-mute"})
            add(QLatin1String(key));
        for (const char* key :
             {"volume-up-quiet", "volume-down-quiet", "volume-mute-quiet", "volume-up-precise",
              "volume-down-precise", "screen-brightness-up", "screen-brightness-down"})
            add(QLatin1String(key));
        return list;
    }();
    return keys;
}

namespace {

// The control command's arguments for a key of GNOME's schema: quiet steps are plain ones (Velmora
// makes no sound), precise ones are quarter steps.
QString argumentsFor(QString key) {
    key.remove(QLatin1String("-static"));
    const bool precise = key.endsWith(QLatin1String("-precise"));
    key.remove(QLatin1String("-precise")).remove(QLatin1String("-quiet"));
    QString arguments = key.startsWith(QLatin1String("screen-brightness-"))
                            ? QStringLiteral("--brightness ") + key.mid(18)
                            : QStringLiteral("--volume ") + key.mid(7);
    if (precise) arguments += QStringLiteral(" --fine");
    return arguments;
}

QStringList nonEmpty(QStringList list) {
    list.removeAll(QString());
    return list;
}

} // namespace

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
    for (const QString& key : presentKeys())
        if (!nonEmpty(parseStrings(m_settings.value(QLatin1String(schema), {}, key).value_or(QString())))
                 .isEmpty())
            return true;
    return false;
}

QStringList GnomeKeys::bindingsBefore(const QString& key) {
    const QString schemaId = QLatin1String(schema);
    const QStringList now = nonEmpty(parseStrings(m_settings.value(schemaId, {}, key).value_or(QString())));
    if (!now.isEmpty()) return now;
    const std::optional<QString> saved = stored::toString(m_store.value(savedPrefix + key));
    if (!saved) return {};
    const QString text =
        *saved == heldDefault ? m_settings.defaultValue(schemaId, {}, key).value_or(QString()) : *saved;
    return nonEmpty(parseStrings(text));
}

std::vector<GnomeKeys::Shortcut> GnomeKeys::plannedShortcuts() {
    std::vector<Shortcut> planned;
    const auto add = [&planned](const QString& binding, const QString& arguments) {
        if (std::none_of(planned.begin(), planned.end(),
                         [&](const Shortcut& s) { return s.binding == binding; }))
            planned.push_back({binding, arguments});
    };
    for (const QString& key : presentKeys())
        for (const QString& binding : bindingsBefore(key))
            add(binding, argumentsFor(key));
    // Shift+Alt takes quarter steps, as with Velmora's own key grabs.
    for (const char* key : {"volume-up", "volume-down", "screen-brightness-up", "screen-brightness-down"}) {
        const QString name = QLatin1String(key);
        const QString keysym = name == QLatin1String("volume-up")     ? QStringLiteral("XF86AudioRaiseVolume")
                               : name == QLatin1String("volume-down") ? QStringLiteral("XF86AudioLowerVolume")
                               : name.endsWith(QLatin1String("up"))   ? QStringLiteral("XF86MonBrightnessUp")
                                                                    : QStringLiteral("XF86MonBrightnessDown");
        add(QStringLiteral("<Shift><Alt>") + keysym, argumentsFor(name) + QStringLiteral(" --fine"));
    }
    return planned;
}

std::vector<QString> GnomeKeys::staticFirst(std::vector<QString> keys) {
    std::stable_partition(keys.begin(), keys.end(),
                          [](const QString& key) { return key.endsWith(staticSuffix); });
    return keys;
}

bool GnomeKeys::changeForDaemon(const QString& key, const QString& now) {
    // Two ways of binding nothing: whichever the key does not hold now.
    const bool holdsEmptyList = now.contains(QLatin1Char('[')) && parseStrings(now).isEmpty();
    return m_settings.setValue(QLatin1String(schema), {}, key, holdsEmptyList ? noBinding : emptyBinding);
}

bool GnomeKeys::releaseKeys() {
    if (!isAvailable()) return false;
    const QString schemaId = QLatin1String(schema);
    std::vector<QString> keys = presentKeys();

    // Saved first: whatever happens after, GNOME's values can be put back. A second take-over
    // (GNOME's bindings came back meanwhile) keeps the values saved the first time.
    if (stored::toString(m_store.value(statePref)).value_or(QString()).isEmpty()) {
        keys.push_back(listKey);
        for (const QString& key : keys)
            m_store.setValue(savedPrefix + key,
                             m_settings.userValue(schemaId, {}, key).value_or(heldDefault));
        keys.pop_back();
        m_store.setValue(statePref, savingState);
    }
    m_planned = plannedShortcuts();

    bool ok = true;
    for (const QString& key : staticFirst(keys)) {
        const QString now = m_settings.value(schemaId, {}, key).value_or(QString());
        if (!key.endsWith(staticSuffix))
            ok = changeForDaemon(key, now) && ok;
        else if (!nonEmpty(parseStrings(now)).isEmpty())
            ok = m_settings.setValue(schemaId, {}, key, emptyBinding) && ok;
    }
    m_settings.sync();
    if (!ok) giveBack(); // a half-done take-over helps nobody
    return ok;
}

QStringList GnomeKeys::ourPaths() {
    QStringList paths = parseStrings(stored::toString(m_store.value(shortcutsPref)).value_or(QString()));
    const QString ours = QLatin1String(customPrefix) + QStringLiteral("velmora-");
    for (const QString& path :
         parseStrings(m_settings.value(QLatin1String(schema), {}, listKey).value_or(QString())))
        if (path.startsWith(ours) && !paths.contains(path)) paths << path;
    return paths;
}

bool GnomeKeys::addShortcuts() {
    if (!isAvailable() || stored::toString(m_store.value(statePref)).value_or(QString()).isEmpty())
        return false;
    // Planned while GNOME still had its bindings (those the user set again since the first
    // take-over included).
    const std::vector<Shortcut> planned = m_planned.empty() ? plannedShortcuts() : m_planned;
    m_planned.clear();
    // A second take-over binds anew: the shortcuts of the first one go.
    const QStringList old = ourPaths();
    removeCustomShortcuts(old);

    const QString schemaId = QLatin1String(schema);
    QStringList paths;
    for (size_t i = 0; i < planned.size(); ++i)
        paths << QLatin1String(customPrefix) + QStringLiteral("velmora-%1/").arg(i + 1);
    // Remembered before they are written, so that a run cut short can still remove them.
    m_store.setValue(shortcutsPref, printStrings(paths));

    bool ok = true;
    const QString customId = QLatin1String(customSchema);
    for (size_t i = 0; i < planned.size(); ++i) {
        const QString& path = paths[qsizetype(i)];
        const Shortcut& shortcut = planned[i];
        ok = m_settings.setValue(customId, path, QStringLiteral("name"),
                                 printString(QStringLiteral("Velmora ") + shortcut.arguments)) &&
             ok;
        ok = m_settings.setValue(customId, path, QStringLiteral("command"),
                                 printString(shellWord(m_program) + QLatin1Char(' ') + shortcut.arguments)) &&
             ok;
        ok = m_settings.setValue(customId, path, QStringLiteral("binding"), printString(shortcut.binding)) &&
             ok;
    }
    QStringList list = parseStrings(m_settings.value(schemaId, {}, listKey).value_or(QString()));
    list.removeIf([&old](const QString& path) { return old.contains(path); });
    list << paths;
    ok = m_settings.setValue(schemaId, {}, listKey, printStrings(list)) && ok;
    m_settings.sync();
    if (!ok) {
        giveBack();
        return false;
    }
    m_store.setValue(statePref, takenState);
    return true;
}

void GnomeKeys::removeCustomShortcuts(const QStringList& paths) {
    const QString customId = QLatin1String(customSchema);
    for (const QString& path : paths)
        for (const char* key : {"name", "command", "binding"})
            m_settings.reset(customId, path, QLatin1String(key));
}

void GnomeKeys::giveBack() {
    if (stored::toString(m_store.value(statePref)).value_or(QString()).isEmpty()) return;
    const QString schemaId = QLatin1String(schema);
    for (const QString& key : staticFirst(takenKeys())) {
        const std::optional<QString> saved = stored::toString(m_store.value(savedPrefix + key));
        if (!saved) continue;
        if (!key.endsWith(staticSuffix)) {
            // The value coming back may be the one it has now: the daemon must hear of it anyway.
            const QString now = m_settings.value(schemaId, {}, key).value_or(QString());
            const QString back = *saved == heldDefault
                                     ? m_settings.defaultValue(schemaId, {}, key).value_or(QString())
                                     : *saved;
            if (now == back) changeForDaemon(key, now);
        }
        if (*saved == heldDefault)
            m_settings.reset(schemaId, {}, key);
        else
            m_settings.setValue(schemaId, {}, key, *saved);
    }

    // The list goes back exactly unless the user changed it meanwhile; then only ours leave it.
    const QStringList ours = ourPaths();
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
    removeCustomShortcuts(ours);
    m_settings.sync();

    // Forgotten only once GNOME has everything back.
    m_store.remove(statePref);
    for (const QString& key : takenKeys())
        m_store.remove(savedPrefix + key);
    m_store.remove(savedPrefix + listKey);
    m_store.remove(shortcutsPref);
}

void GnomeKeys::recover() {
    if (stored::toString(m_store.value(statePref)).value_or(QString()) == savingState) giveBack();
}

} // namespace velmora
