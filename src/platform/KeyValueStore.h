#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace velmora {

// A stored value in a form the store does not read (another program's typed value, such as
// QSettings' "@Variant(…)"); `text` is how it is written, for messages.
struct UnreadValue {
    QString text;
    friend bool operator==(const UnreadValue&, const UnreadValue&) = default;
};

// Persistent string-keyed values. Writes are durable when the call returns.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;
    // The stored value, or an invalid QVariant when the key is absent.
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    // True when the store found a file that it could not read: there were values once, so this
    // is not a first launch even though every value reads as absent.
    virtual bool foundUnreadableFile() const { return false; }
};

// Reading stored values: a backend may hand back a string for any type (text formats do), so each
// reader accepts the textual form too, and says "none" for anything that is not plainly its type.
namespace stored {
// A boolean, the numbers 0 and 1, or "true"/"false", "yes"/"no", "1"/"0" in any letter case.
std::optional<bool> toBool(const QVariant& v);
// A finite number, or a string that is one in full ("0.25", not "0.25s").
std::optional<double> toDouble(const QVariant& v);
// The whole number (truncated), or 0 when the value is not numeric or does not fit.
qint64 toInteger(const QVariant& v);
// The string, or none for a missing or non-textual value.
std::optional<QString> toString(const QVariant& v);
// The value as written, for messages: the text of a string or number, how an unread value is
// written.
QString describe(const QVariant& v);
} // namespace stored

} // namespace velmora

Q_DECLARE_METATYPE(velmora::UnreadValue)
