#pragma once

#include "platform/GlobalAccelAccess.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace velmora {

// kglobalaccel on the session bus (org.kde.kglobalaccel at /kglobalaccel), through its methods with
// plain integer keys: shortcut(as) → ai, setForeignShortcut(as, ai), allActionsForComponent(as) →
// aas. Each call waits at most half a second.
class KGlobalAccelBus final : public GlobalAccelAccess {
public:
    explicit KGlobalAccelBus(QDBusConnection bus) : m_bus(std::move(bus)) {}

    bool isAvailable() override;
    std::optional<std::vector<QStringList>> actions(const QString& component) override;
    std::optional<QList<int>> keys(const QStringList& actionId) override;
    bool setKeys(const QStringList& actionId, const QList<int>& keys) override;

private:
    QDBusMessage call(const QString& method, const QList<QVariant>& args);

    QDBusConnection m_bus;
};

} // namespace velmora
