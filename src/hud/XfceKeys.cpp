/*
 * Switches off Xfce's own key handlers through xfconf and later restores what was there.
 * handlerProperties works out which settings exist on this system; holdsKeys and releaseKeys go
 * through that list. releaseKeys saves the old values to m_record before it writes anything, and
 * marks the take-over only when every write succeeded. giveBack replays the record and not the
 * list, so it also restores properties that the list no longer finds.
 */
#include "hud/XfceKeys.h"

#include <QRegularExpression>

namespace velmora {
namespace {

const QString absent = QStringLiteral("absent");

const QString panel = QStringLiteral("xfce4-panel");
const QString powerManager = QStringLiteral("xfce4-power-manager");

// Every handler's switch is on unless set otherwise (the plugin's and the power manager's
// defaults); numbers stand for choices of which 0 is "none".
bool isOn(const std::optional<QVariant>& value) {
    if (!value) return true;
    if (value->typeId() == QMetaType::Bool) return value->toBool();
    if (value->canConvert<qlonglong>()) return value->toLongLong() != 0;
    return true;
}

// The off value keeps the type of the property: an unsigned 3 becomes an unsigned 0, and true
// becomes false. An unset property gets false.
QVariant off(const std::optional<QVariant>& value) {
    if (!value || value->typeId() == QMetaType::Bool) return false;
    if (value->typeId() == QMetaType::UInt) return 0u;
    return 0;
}

// A value in the store as text with its type, so that it goes back as it was.
QString encode(const std::optional<QVariant>& value) {
    // An unset property needs a mark of its own, because giveBack resets it instead of writing a
    // value.
    if (!value) return absent;
    switch (value->typeId()) {
    case QMetaType::Bool:
        return QStringLiteral("b:") + (value->toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    case QMetaType::UInt:
        return QStringLiteral("u:") + QString::number(value->toUInt());
    case QMetaType::Int:
        return QStringLiteral("i:") + QString::number(value->toInt());
    default:
        return QStringLiteral("s:") + value->toString();
    }
}

std::optional<QVariant> decode(const QString& text) {
    if (text == absent) return std::nullopt;
    // The type tag is two characters long: "u:3" leaves "3", which becomes an unsigned 3 again.
    const QString rest = text.mid(2);
    if (text.startsWith(QLatin1String("b:"))) return QVariant(rest == QLatin1String("true"));
    if (text.startsWith(QLatin1String("u:"))) return QVariant(rest.toUInt());
    if (text.startsWith(QLatin1String("i:"))) return QVariant(rest.toInt());
    return QVariant(rest);
}

} // namespace

std::vector<std::pair<QString, QString>> XfceKeys::handlerProperties() {
    std::vector<std::pair<QString, QString>> found;
    if (!m_xfconf.isAvailable()) return found;
    // Anchored at both ends, so /plugins/plugin-8 matches but /plugins/plugin-8/show-notifications
    // does not.
    static const QRegularExpression pluginId(QStringLiteral("^/plugins/plugin-\\d+$"));
    const QVariantMap plugins = m_xfconf.properties(panel, QStringLiteral("/plugins"));
    for (auto it = plugins.begin(); it != plugins.end(); ++it) {
        if (!pluginId.match(it.key()).hasMatch() || it.value().toString() != QLatin1String("pulseaudio"))
            continue;
        found.emplace_back(panel, it.key() + QStringLiteral("/enable-keyboard-shortcuts"));
        found.emplace_back(panel, it.key() + QStringLiteral("/show-notifications"));
    }
    if (m_xfconf.channels().contains(powerManager)) {
        found.emplace_back(powerManager, QStringLiteral("/xfce4-power-manager/handle-brightness-keys"));
        found.emplace_back(powerManager, QStringLiteral("/xfce4-power-manager/show-brightness-popup"));
    }
    return found;
}

bool XfceKeys::holdsKeys() {
    for (const auto& [channel, property] : handlerProperties())
        if (isOn(m_xfconf.value(channel, property))) return true;
    return false;
}

bool XfceKeys::releaseKeys() {
    const auto properties = handlerProperties();
    // Without a handler nothing is saved or written, and the take-over is not marked.
    if (properties.empty()) return false;
    // Saved first, all at once: whatever happens after, Xfce's values can be put back. A second
    // take-over keeps what the first one saved.
    if (m_record.isEmpty()) {
        QStringList saved;
        for (const auto& [channel, property] : properties)
            saved << channel + QLatin1Char('\t') + property + QLatin1Char('\t') +
                         encode(m_xfconf.value(channel, property));
        m_record.save(saved);
    }
    bool ok = true;
    for (const auto& [channel, property] : properties) {
        const std::optional<QVariant> now = m_xfconf.value(channel, property);
        // Handlers that are already off are not written. setValue stands before "&& ok" so that it
        // still runs after an earlier write has failed.
        if (isOn(now)) ok = m_xfconf.setValue(channel, property, off(now)) && ok;
    }
    // One failed write puts all the saved values back, including those of handlers already
    // switched off.
    if (!ok) {
        giveBack();
        return false;
    }
    m_record.markTaken();
    return true;
}

void XfceKeys::giveBack() {
    if (m_record.isEmpty()) return;
    const QStringList saved = m_record.saved();
    for (const QString& line : saved) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        // A line that does not split into channel, property and value is skipped; the others are
        // still restored.
        if (parts.size() != 3) continue;
        if (const std::optional<QVariant> value = decode(parts[2]))
            m_xfconf.setValue(parts[0], parts[1], *value);
        else
            m_xfconf.reset(parts[0], parts[1]);
    }
    // Forgotten only once Xfce has everything back.
    m_record.forget();
}

void XfceKeys::recover() {
    // A record still in its saving state belongs to a take-over that never reached markTaken, so
    // its values are put back.
    if (m_record.isSaving()) giveBack();
}

} // namespace velmora
