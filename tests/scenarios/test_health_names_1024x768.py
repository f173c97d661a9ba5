#!/usr/bin/python3
# On a 1024 x 768 screen under a window manager, the smallest the program is made for, the
# run screen's health list shows its categories' names whole beside readable bars after a
# misread piece, on the screen, with the gauge, the buttons, the lamps and the grid beside
# it keeping their room: at the main window's first size and again maximised.
import os

os.environ.setdefault("ZV_SCENARIO_WM", "openbox")
os.environ.setdefault("ZV_SCENARIO_SCREEN", "1024x768x24")

from readerline import reader_job  # noqa: E402
from runscreenline import DATA_FILE, RunScreenLine, check_health_column  # noqa: E402
from zvscenario import check  # noqa: E402

TOOL = "LOGO1"
WANTED = {TOOL + " Misread", "Removed", "Duplicate", "Invalid Record", "Sequence Error"}
SCREEN = (0, 0, 1024, 768)


def on_screen(box):
    x, y, w, h = box
    return w > 0 and h > 0 and x >= 0 and y >= 0 and x + w <= SCREEN[2] and y + h <= SCREEN[3]


line = RunScreenLine("127.0.214.61", "127.0.214.62")
line.files["line.cjb"] = reader_job(line.reader, TOOL, 0, DATA_FILE)
with line.program() as p:
    check(not p.maximized(p.main), "the main window at its first size, not maximised")
    grid = line.start(p)
    health = line.misread_logged(p)
    for maximised in (False, True):
        if maximised:
            p.maximize(p.main)
        check_health_column(p, grid, health, WANTED)
        health.wait(lambda n: on_screen(n.extents), lambda: "the health list %r on the screen" % (health.extents,))
        p.screenshot("health-names-1024x768" + ("-maximised" if maximised else ""))
