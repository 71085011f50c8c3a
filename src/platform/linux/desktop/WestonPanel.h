#pragma once

#include <QString>

namespace velmora {

// weston's desktop shell draws a 32-pixel panel along each output's top edge unless its
// weston.ini moves it (`[shell] panel-position=bottom|left|right|none`). weston publishes no work
// area to XWayland, so this is how far down from the top an X client must stay clear of it.

// The panel's height along the top edge for the text of a weston.ini (empty: no file); 0 when
// the panel is elsewhere or none.
int westonTopPanelHeight(const QString& ini);

// The text of the weston.ini weston reads without `--config`: `$XDG_CONFIG_HOME/weston.ini`
// (`~/.config`), then `weston/weston.ini` in each of `$XDG_CONFIG_DIRS` (`/etc/xdg`); empty when
// there is none. A file larger than any real one is not read.
QString westonConfigText();

} // namespace velmora
