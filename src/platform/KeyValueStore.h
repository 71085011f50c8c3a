#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace velmora {

// Persistent string-keyed values (the user's defaults). Writes are durable when the call returns.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;
    // The stored value, or an invalid QVariant when the key is absent.
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
};

// Reading stored values the way a defaults store reads them back: a backend may hand back a
// string for any type (text formats do), so each reader accepts the textual form too.
namespace stored {
// true for a true boolean, a non-zero number, or "true"/"yes" in any letter case or a non-zero
// numeric string; everything else is false.
bool toBool(const QVariant& v);
// The number, or 0 when the value is not numeric.
double toDouble(const QVariant& v);
// The whole number (truncated), or 0 when the value is not numeric or does not fit.
qint64 toInteger(const QVariant& v);
// The string, or none for a missing or non-textual value.
std::optional<QString> toString(const QVariant& v);
} // namespace stored

} // namespace velmora
