#pragma once

#include <QDBusConnection>

namespace velmora {

// The desktop's own level display, for a key pressed while no Velmora runs: GNOME Shell's OSD
// (org.gnome.Shell.ShowOSD, where the shell lets us), Plasma's (org.kde.osdService), else a
// notification that replaces the last one (org.freedesktop.Notifications; Xfce's notifyd and most
// others draw its value as a bar). Calls wait at most half a second each.
class DesktopLevelDisplay {
public:
    enum class Kind { volume, brightness };

    explicit DesktopLevelDisplay(QDBusConnection bus) : m_bus(std::move(bus)) {}

    // True when one of them took the level.
    bool show(Kind kind, double level, bool muted);

private:
    bool owned(const QString& name);
    // Owned, or started by the bus on the first call.
    bool startable(const QString& name);
    bool call(const QString& service, const QString& path, const QString& interface, const QString& method,
              const QList<QVariant>& args);

    QDBusConnection m_bus;
};

} // namespace velmora
