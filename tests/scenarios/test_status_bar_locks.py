#!/usr/bin/python3
# The status bar's lock indicators follow the keyboard: with Caps Lock and Num Lock locked
# on the display's keyboard their panes at the bar's right end turn on ("CAP" and "NUM" on
# the screen), and unlocked they turn off (blank). The Scroll Lock pane shows what the X
# server's Scroll Lock indicator says; the virtual display's keymap never lights it.
from zvscenario import Atspi, Program, check

# The X keyboard's modifier masks of the two locks (Lock and Mod2).
LOCKS = (("Caps Lock", 2), ("Num Lock", 16))


def set_lock(mask, on):
    kind = Atspi.KeySynthType.LOCKMODIFIERS if on else Atspi.KeySynthType.UNLOCKMODIFIERS
    Atspi.generate_keyboard_event(mask, None, kind)


with Program() as p:
    panes = {name: p.main.find(role="label", name=name) for name in ("Caps Lock", "Num Lock", "Scroll Lock")}
    for name, pane in panes.items():
        pane.wait(lambda n: n.description == "Off", "%s off at the start" % name)
    for name, mask in LOCKS:
        set_lock(mask, True)
        panes[name].wait(lambda n: n.description == "On", "%s on" % name)
    check(panes["Scroll Lock"].description == "Off", "Scroll Lock still off")
    p.screenshot("status-bar-locks", p.main)
    for name, mask in LOCKS:
        set_lock(mask, False)
        panes[name].wait(lambda n: n.description == "Off", "%s off again" % name)
