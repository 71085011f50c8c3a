#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace velmora {

// Xfce's settings store (xfconf), as much as moving its media-key handlers aside needs. Values are
// QVariants of the property's own type (bool, uint, int, string). Main thread only.
class XfconfAccess {
public:
    virtual ~XfconfAccess() = default;

    // False when the store does not answer (not an Xfce session).
    virtual bool isAvailable() = 0;
    virtual QStringList channels() = 0;
    // Every property under `base` in `channel`, by its full name.
    virtual QVariantMap properties(const QString& channel, const QString& base) = 0;
    // The value, or none when the property is not set.
    virtual std::optional<QVariant> value(const QString& channel, const QString& property) = 0;
    virtual bool setValue(const QString& channel, const QString& property, const QVariant& value) = 0;
    // Removes the property: its owner goes back to its own default.
    virtual void reset(const QString& channel, const QString& property) = 0;
};

} // namespace velmora
