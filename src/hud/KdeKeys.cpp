/*
 * Clears the keys held by Plasma's volume and brightness actions and later sets them again from a
 * saved record. handlerActions narrows a fixed table to the actions the service lists, and both
 * holdsKeys and releaseKeys work on its result. releaseKeys stores the keys of those actions in
 * m_record before it clears any, then marks the record taken. giveBack works from the record
 * alone, and recover calls it only for a record still in its saving state.
 */
#include "hud/KdeKeys.h"

#include <algorithm>

namespace velmora {
namespace {

// Component, its friendly name, and its actions with theirs.
struct Component {
    const char* id;
    const char* friendly;
    std::vector<std::pair<const char*, const char*>> actions;
};

const std::vector<Component>& components() {
    static const std::vector<Component> list{
        {"kmix",
         "Audio Volume",
         {{"increase_volume", "Increase Volume"},
          {"decrease_volume", "Decrease Volume"},
          {"mute", "Mute"},
          {"increase_volume_small", "Increase Volume by 1%"},
          {"decrease_volume_small", "Decrease Volume by 1%"}}},
        {"org_kde_powerdevil",
         "Power Management",
         {{"Increase Screen Brightness", "Increase Screen Brightness"},
          {"Decrease Screen Brightness", "Decrease Screen Brightness"},
          {"Increase Screen Brightness Small", "Increase Screen Brightness by 1%"},
          {"Decrease Screen Brightness Small", "Decrease Screen Brightness by 1%"}}},
    };
    return list;
}

// Joins the key codes with commas: {5, 0} becomes "5,0". An empty list becomes empty text, which
// decodeKeys turns back into an empty list because it skips empty parts.
QString encodeKeys(const QList<int>& keys) {
    QStringList numbers;
    for (int key : keys)
        numbers << QString::number(key);
    return numbers.join(QLatin1Char(','));
}

QList<int> decodeKeys(const QString& text) {
    QList<int> keys;
    for (const QString& number : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        keys << number.toInt();
    return keys;
}

// A list holding only zeros counts as no key, and so does an absent list.
bool anyKey(const std::optional<QList<int>>& keys) {
    return keys && std::any_of(keys->begin(), keys->end(), [](int key) { return key != 0; });
}

} // namespace

std::vector<QStringList> KdeKeys::handlerActions() {
    std::vector<QStringList> found;
    if (!m_accel.isAvailable()) return found;
    for (const Component& component : components()) {
        // Where the service cannot list a component's actions, each is asked for as it is named.
        const std::optional<std::vector<QStringList>> known = m_accel.actions(QLatin1String(component.id));
        for (const auto& [id, friendly] : component.actions) {
            const QString action = QLatin1String(id);
            if (known && std::none_of(known->begin(), known->end(),
                                      [&](const QStringList& a) { return a.value(1) == action; }))
                continue;
            // releaseKeys saves these four strings in this order, and giveBack hands them back to
            // setKeys the same way.
            found.push_back({QLatin1String(component.id), action, QLatin1String(component.friendly),
                             QLatin1String(friendly)});
        }
    }
    return found;
}

bool KdeKeys::holdsKeys() {
    for (const QStringList& action : handlerActions())
        if (anyKey(m_accel.keys(action))) return true;
    return false;
}

bool KdeKeys::releaseKeys() {
    const std::vector<QStringList> actions = handlerActions();
    if (actions.empty()) return false;
    // Saved first, all at once; a second take-over keeps what the first one saved.
    if (m_record.isEmpty()) {
        QStringList saved;
        for (const QStringList& action : actions) {
            const std::optional<QList<int>> keys = m_accel.keys(action);
            if (!keys) return false; // nothing changed yet: nothing to undo
            // Four action strings and the key list make five tab-separated fields; an action
            // without keys still ends in a tab, so its fifth field is there but empty.
            saved << action.join(QLatin1Char('\t')) + QLatin1Char('\t') + encodeKeys(*keys);
        }
        m_record.save(saved);
    }
    bool ok = true;
    // setKeys stands left of &&, so one failure does not keep the remaining actions from being
    // cleared.
    for (const QStringList& action : actions)
        if (anyKey(m_accel.keys(action))) ok = m_accel.setKeys(action, {}) && ok;
    if (!ok) {
        giveBack();
        return false;
    }
    m_record.markTaken();
    return true;
}

void KdeKeys::giveBack() {
    if (m_record.isEmpty()) return;
    const QStringList saved = m_record.saved();
    for (const QString& line : saved) {
        QStringList parts = line.split(QLatin1Char('\t'));
        if (parts.size() != 5) continue;
        // takeLast also shortens parts to the four strings that name the action.
        const QList<int> keys = decodeKeys(parts.takeLast());
        m_accel.setKeys(parts, keys);
    }
    // Dropped after the keys are written, so a run cut short in the loop still has the record.
    m_record.forget();
}

void KdeKeys::recover() {
    if (m_record.isSaving()) giveBack();
}

} // namespace velmora
