#!/usr/bin/python3
# On a 1024 x 768 screen under a window manager the main window, with its title bar above
# it, fits the screen: the status bar shows whole at the first start, maximised and
# restored, and with a place stored on a larger screen, restored or maximised.
import os

os.environ.setdefault("ZV_SCENARIO_WM", "openbox")
os.environ.setdefault("ZV_SCENARIO_SCREEN", "1024x768x24")
from zvscenario import DATA_DIR, Program, check  # noqa: E402

SCREEN = (1024, 768)
with open(os.path.join(DATA_DIR, "ZVSystem.cfg")) as f:
    SYSTEM = f.read()


def on_screen(p, when):
    """The window and its status bar whole on the screen."""
    def inside():
        boxes = [("window", p.main.extents), ("status bar", p.main.find(role="status bar", name="Status bar").extents)]
        inside.out = ["the %s %r" % (name, box) for name, box in boxes
                      if box[0] < 0 or box[1] < 0 or box[0] + box[2] > SCREEN[0] or box[1] + box[3] > SCREEN[1]]
        return not inside.out
    inside.out = []
    try:
        p.wait(inside, "the window on the %dx%d screen %s" % (SCREEN + (when,)))
    finally:
        if inside.out:
            print("beyond the screen %s: %s" % (when, ", ".join(inside.out)))


# (what the last run stored, whether the window comes back maximised)
CASES = [
    (None, False),
    ("WinSave0=1,0,0,1600,1000,0", False),  # the normal size of a run on a larger screen
    ("WinSave0=1,200,150,1600,1000,0,1", True),  # the same, maximised
]

with Program() as p:
    for stored, maximised in CASES:
        if stored:
            p.menu("File", "Exit")
            check(p.wait_exit() == 0, "the program ends")
            p.write("ZVSystem.cfg", SYSTEM + "\n[UI]\n%s\n" % stored)
            p.restart()
        when = "after a start with %s" % (stored or "no place stored")
        if maximised:
            p.wait(lambda: p.maximized(p.main), "the main window maximised again")
        on_screen(p, when)
        p.maximize(p.main, on=not maximised)
        on_screen(p, "%s, %s" % (when, "restored" if maximised else "maximised"))
        if not maximised:
            p.screenshot("window-fits-1024x768-maximised")
        p.maximize(p.main, on=maximised)
        on_screen(p, "%s, %s again" % (when, "maximised" if maximised else "restored"))
