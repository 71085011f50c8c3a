/*
 * Converts loosely typed D-Bus values into plain Qt and C++ ones. Each conversion first strips
 * nested variants with unwrapped() and then checks the exact type it finds, so text such as "5" is
 * not quietly turned into a number. A value that does not fit gives an empty result instead of an
 * error.
 */
#include "adapter/Mpris.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <limits>

namespace velmora::adapter::mpris {

QVariant unwrapped(QVariant value) {
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

QVariantMap toVariantMap(const QVariant& value) {
    const QVariant v = unwrapped(value);
    if (v.metaType() == QMetaType::fromType<QVariantMap>()) return v.toMap();
    if (v.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const auto arg = v.value<QDBusArgument>();
        // A map nested in a variant arrives still marshalled. The signature is checked first
        // because the cast would otherwise read data of another shape as a map.
        if (arg.currentSignature() == u"a{sv}") return qdbus_cast<QVariantMap>(arg);
    }
    return {};
}

std::optional<qint64> toInteger(const QVariant& value) {
    const QVariant v = unwrapped(value);
    switch (v.metaType().id()) {
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(u);
    }
    case QMetaType::Double: {
        const double d = v.toDouble();
        // The limits lie just inside the range of qint64 (about 9.22e18), so the cast below is
        // defined. It cuts towards zero: 2.9 becomes 2.
        if (!(d >= -9.0e18 && d <= 9.0e18)) return std::nullopt; // also rejects NaN
        return qint64(d);
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> toDouble(const QVariant& value) {
    const QVariant v = unwrapped(value);
    if (v.metaType() == QMetaType::fromType<double>()) {
        const double d = v.toDouble();
        // NaN differs even from itself, so a caller comparing old and new values would see a
        // change every time.
        if (d != d) return std::nullopt;
        return d;
    }
    if (const auto i = toInteger(v)) return double(*i);
    return std::nullopt;
}

QString toText(const QVariant& value) {
    const QVariant v = unwrapped(value);
    if (v.metaType() == QMetaType::fromType<QString>()) return v.toString();
    if (v.metaType() == QMetaType::fromType<QDBusObjectPath>()) return v.value<QDBusObjectPath>().path();
    return {};
}

} // namespace velmora::adapter::mpris
