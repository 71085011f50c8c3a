#pragma once

#include "hud/DesktopKeys.h"
#include "hud/TakeOverRecord.h"
#include "platform/GlobalAccelAccess.h"
#include "platform/KeyValueStore.h"

namespace velmora {

// KDE Plasma's handlers of the volume and brightness keys: the volume applet's global shortcuts
// (component "kmix", which Plasma's applet keeps for its own) and those of its power management
// for the screen's brightness, each with its small-step variant, in kglobalaccel. Taking over
// empties their keys, so that kglobalaccel lets the keys go and Velmora's grabs take them; Plasma's
// other media shortcuts (the microphone's Meta+Mute) stay. Giving back sets every action's keys
// back exactly.
class KdeKeys final : public DesktopKeys {
public:
    // Both must outlive this object.
    KdeKeys(GlobalAccelAccess& accel, KeyValueStore& store)
        : m_accel(accel), m_record(store, QStringLiteral("kdeKeys")) {}

    QString name() const override { return QStringLiteral("KDE Plasma"); }
    bool holdsKeys() override;
    bool isTakenOver() const override { return m_record.isTaken(); }
    bool releaseKeys() override;
    void giveBack() override;
    void recover() override;

    // The actions taken, as kglobalaccel names them, where they exist.
    std::vector<QStringList> handlerActions();

private:
    GlobalAccelAccess& m_accel;
    TakeOverRecord m_record;
};

} // namespace velmora
