#pragma once

#include "hud/DesktopKeys.h"
#include "hud/TakeOverRecord.h"
#include "platform/KeyValueStore.h"
#include "platform/XfconfAccess.h"

#include <utility>
#include <vector>

namespace velmora {

// Xfce's handlers of the volume and brightness keys: the panel's PulseAudio plugin (its keyboard
// shortcuts, and the notification it posts on every change of the volume) and the power manager
// (the brightness keys and their pop-up). Taking over switches them off in xfconf; the plugin lets
// its key grabs go at once, so Velmora's own grabs take the keys. Giving back puts every value back
// exactly: a property that was not set is removed again.
class XfceKeys final : public DesktopKeys {
public:
    // Both must outlive this object.
    XfceKeys(XfconfAccess& xfconf, KeyValueStore& store)
        : m_xfconf(xfconf), m_record(store, QStringLiteral("xfceKeys")) {}

    QString name() const override { return QStringLiteral("Xfce"); }
    bool holdsKeys() override;
    bool isTakenOver() const override { return m_record.isTaken(); }
    bool releaseKeys() override;
    void giveBack() override;
    void recover() override;

    // The properties (channel, property) that switch a handler on: each PulseAudio plugin's two,
    // and the power manager's two where it has settings.
    std::vector<std::pair<QString, QString>> handlerProperties();

private:
    XfconfAccess& m_xfconf;
    TakeOverRecord m_record;
};

} // namespace velmora
