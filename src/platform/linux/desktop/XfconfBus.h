#pragma once

#include "platform/XfconfAccess.h"

#include <QDBusConnection>

namespace velmora {

// xfconf through its daemon on the session bus (org.xfce.Xfconf, which the bus starts on demand).
// Each call waits at most half a second.
class XfconfBus final : public XfconfAccess {
public:
    explicit XfconfBus(QDBusConnection bus) : m_bus(std::move(bus)) {}

    bool isAvailable() override;
    QStringList channels() override;
    QVariantMap properties(const QString& channel, const QString& base) override;
    std::optional<QVariant> value(const QString& channel, const QString& property) override;
    bool setValue(const QString& channel, const QString& property, const QVariant& value) override;
    void reset(const QString& channel, const QString& property) override;

private:
    QDBusMessage call(const QString& method, const QList<QVariant>& args);

    QDBusConnection m_bus;
};

} // namespace velmora
