#include "platform/KeyValueStore.h"

#include <cmath>
#include <limits>

namespace velmora::stored {
namespace {

bool isNumeric(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

std::optional<double> number(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? 1.0 : 0.0;
    if (isNumeric(v)) return v.toDouble();
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok) return d;
    }
    return std::nullopt;
}

} // namespace

bool toBool(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        const QString s = v.toString().trimmed().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("yes")) return true;
    }
    const auto n = number(v);
    return n && *n != 0.0 && !std::isnan(*n);
}

double toDouble(const QVariant& v) {
    return number(v).value_or(0.0);
}

qint64 toInteger(const QVariant& v) {
    const auto n = number(v);
    if (!n || !std::isfinite(*n)) return 0;
    const double t = std::trunc(*n);
    if (t < double(std::numeric_limits<qint64>::min()) || t >= double(std::numeric_limits<qint64>::max()))
        return 0;
    return qint64(t);
}

std::optional<QString> toString(const QVariant& v) {
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) return v.toString();
    if (isNumeric(v)) return v.toString();
    return std::nullopt;
}

} // namespace velmora::stored
