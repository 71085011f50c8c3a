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

bool isText(const QVariant& v) {
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
}

} // namespace

std::optional<bool> toBool(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    QString s;
    // Numbers are compared through their text, so 1 and 1.0 both read as true, while 2 matches
    // nothing and gives none.
    if (isNumeric(v))
        s = v.toString();
    else if (isText(v))
        s = v.toString().trimmed().toLower();
    else
        return std::nullopt;
    if (s == QLatin1String("true") || s == QLatin1String("yes") || s == QLatin1String("1")) return true;
    if (s == QLatin1String("false") || s == QLatin1String("no") || s == QLatin1String("0")) return false;
    return std::nullopt;
}

std::optional<double> toDouble(const QVariant& v) {
    double d = 0;
    if (isNumeric(v)) {
        d = v.toDouble();
    } else if (isText(v)) {
        bool ok = false;
        d = v.toString().trimmed().toDouble(&ok);
        if (!ok) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Text such as "inf" or "nan" parses successfully, so it has to be turned away here.
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

qint64 toInteger(const QVariant& v) {
    const auto n = toDouble(v);
    if (!n) return 0;
    const double t = std::trunc(*n);
    // The upper test is >= because the largest qint64 rounds up to 2^63 as a double, which no
    // longer fits; the minimum is exact and allowed. In range, -2.9 gives -2.
    if (t < double(std::numeric_limits<qint64>::min()) || t >= double(std::numeric_limits<qint64>::max()))
        return 0;
    return qint64(t);
}

std::optional<QString> toString(const QVariant& v) {
    if (isText(v) || isNumeric(v)) return v.toString();
    return std::nullopt;
}

QString describe(const QVariant& v) {
    QString text;
    if (v.typeId() == qMetaTypeId<UnreadValue>())
        text = v.value<UnreadValue>().text;
    else if (v.typeId() == QMetaType::Bool)
        text = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else if (isText(v) || isNumeric(v))
        text = v.toString();
    else
        text = QString::fromLatin1(v.typeName() ? v.typeName() : "nothing");
    // One short line whatever the value holds.
    constexpr qsizetype kLongest = 80;
    // The cut at 80 characters comes before escaping, so the result can be longer: a tab becomes
    // the four characters \x09.
    QString out;
    for (const QChar c : QStringView(text).left(kLongest))
        out += c.unicode() < 0x20 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                  : QString(c);
    if (text.size() > kLongest) out += QStringLiteral("…");
    return out;
}

} // namespace velmora::stored
