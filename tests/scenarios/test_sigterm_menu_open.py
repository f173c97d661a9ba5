#!/usr/bin/python3
# SIGTERM while a menu is open closes the program as File > Exit does: status 0 and the
# same files written (the program's settings, its UI state and the bars' layout).
from zvscenario import Program, check


def written(p):
    """The files the program wrote on the way out, with the folder's path made neutral."""
    out = {}
    for name in ("ZVSystem.cfg", "ZentrovaSettings.cfg"):
        out[name] = p.read(name).replace(p.folder, "@DIR@")
    with open(p.home + "/.config/Orlun/Zentrova.conf") as f:
        out["profile"] = f.read()
    return out


with Program() as p:
    p.menu("File", "Exit")
    check(p.wait_exit() == 0, "File > Exit ends with status 0")
    by_menu = written(p)

with Program() as p:
    popup = p.open_menu("View", "Camera Zoom")
    popup.find(role="menu item", name="100%")
    p.screenshot("scenario-sigterm-menu-open")
    check(p.terminate() == 0, "SIGTERM with a menu open ends with status 0")
    by_signal = written(p)

for name in by_menu:
    check(by_signal[name] == by_menu[name],
          "%s after SIGTERM:\n%s\nafter File > Exit:\n%s" % (name, by_signal[name], by_menu[name]))
