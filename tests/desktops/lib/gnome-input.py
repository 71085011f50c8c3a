# Pointer, keys and screenshots on GNOME Shell's Wayland session, through its D-Bus APIs: mutter's
# RemoteDesktop for input (its session lasts as long as this process) and the shell's Screenshot
# interface (which answers the owner of org.gnome.Screenshot). "ready" on standard output once its
# session has started; then one command a line on standard input, each answered "ok" or
# "error ..." on standard output:
#   shot FILE | move X Y | button left|right | key KEYSYM
# The argument is the screen's height: the pointer moves relative only, from the bottom left corner
# (the top left one is GNOME's hot corner, which opens the overview).
import sys

from gi.repository import Gio, GLib

height = int(sys.argv[1])
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(name, path, interface, method, args=None, reply=None):
    return bus.call_sync(name, path, interface, method, args, GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, 20000, None)


call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'RequestName',
     GLib.Variant('(su)', ('org.gnome.Screenshot', 4)), '(u)')
session = call('org.gnome.Mutter.RemoteDesktop', '/org/gnome/Mutter/RemoteDesktop',
               'org.gnome.Mutter.RemoteDesktop', 'CreateSession', None, '(o)').unpack()[0]


def remote(method, args=None):
    call('org.gnome.Mutter.RemoteDesktop', session, 'org.gnome.Mutter.RemoteDesktop.Session', method, args)


def motion(dx, dy):
    remote('NotifyPointerMotionRelative', GLib.Variant('(dd)', (float(dx), float(dy))))


remote('Start')
print('ready', flush=True)
buttons = {'left': 0x110, 'right': 0x111}  # BTN_LEFT, BTN_RIGHT
for line in sys.stdin:
    words = line.split()
    try:
        if words[0] == 'shot':
            done, _ = call('org.gnome.Shell.Screenshot', '/org/gnome/Shell/Screenshot', 'org.gnome.Shell.Screenshot',
                           'Screenshot', GLib.Variant('(bbs)', (False, False, words[1])), '(bs)').unpack()
            if not done:
                raise RuntimeError('the shell took no screenshot')
        elif words[0] == 'move':
            motion(0, 100000)  # down, then left: a diagonal jump may end in the hot corner
            motion(-100000, 0)
            motion(int(words[1]), 0)
            motion(0, int(words[2]) - (height - 1))
        elif words[0] == 'button':
            for pressed in (True, False):
                remote('NotifyPointerButton', GLib.Variant('(ib)', (buttons[words[1]], pressed)))
        elif words[0] == 'key':
            for pressed in (True, False):
                remote('NotifyKeyboardKeysym', GLib.Variant('(ub)', (int(words[1], 0), pressed)))
        else:
            raise RuntimeError('unknown command')
        print('ok', flush=True)
    except Exception as e:  # noqa: BLE001 — the scene decides what a failure means
        print('error', str(e).replace('\n', ' '), flush=True)
