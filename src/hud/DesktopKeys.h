#pragma once

#include <QString>

namespace velmora {

// A desktop's own handler of the volume and brightness keys (GNOME's settings daemon, Plasma's
// volume applet and power management, Xfce's panel plugin and power manager), and moving its keys
// to Velmora and back when the user asks ("Use Velmora"). Its values are saved in Velmora's store
// before anything changes, so that a take-over cut short can always be undone, and they come back
// exactly. Main thread only.
class DesktopKeys {
public:
    virtual ~DesktopKeys() = default;

    // The desktop, as the settings name it ("GNOME").
    virtual QString name() const = 0;
    // Its handler answers the keys, or shows its own display of their levels.
    virtual bool holdsKeys() = 0;
    // A take-over finished and was not given back.
    virtual bool isTakenOver() const = 0;
    // What its keys do while Velmora is not running: true when they run Velmora's commands (which
    // then make the step themselves), false when they are Velmora's own grabs and go dead with it.
    virtual bool keysOutliveVelmora() const { return false; }
    // The take-over's first step: the handler lets the keys go; true when done.
    virtual bool releaseKeys() = 0;
    // Its second step, a moment later, once the handler has let go; true when done.
    virtual bool finishTakeOver() { return true; }
    // Puts every value back as it was; nothing when nothing was taken.
    virtual void giveBack() = 0;
    // At start: a take-over that did not finish is undone.
    virtual void recover() = 0;
};

} // namespace velmora
