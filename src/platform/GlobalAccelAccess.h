#pragma once

#include <QList>
#include <QStringList>

#include <optional>
#include <vector>

namespace velmora {

// KDE's global shortcuts service (kglobalaccel), as much as moving Plasma's media-key shortcuts
// aside needs. An action is named as kglobalaccel names it: component, action, and their
// friendly names. Keys are Qt key codes with their modifiers. Main thread only.
class GlobalAccelAccess {
public:
    virtual ~GlobalAccelAccess() = default;

    // False when the service does not answer (not a Plasma session).
    virtual bool isAvailable() = 0;
    // The actions of a component (their action ids), or none when it cannot tell.
    virtual std::optional<std::vector<QStringList>> actions(const QString& component) = 0;
    // The action's keys, or none when the service did not answer.
    virtual std::optional<QList<int>> keys(const QStringList& actionId) = 0;
    // Sets the keys of another program's action; that program hears of it.
    virtual bool setKeys(const QStringList& actionId, const QList<int>& keys) = 0;
};

} // namespace velmora
