#!/usr/bin/python3
# On a 1280 x 800 screen under a window manager, with the main window at its first size, the
# run screen's health list shows its categories' names whole ("LOGO1 Misread", "Sequence
# Error"...) beside readable bars after a misread piece, and what stands beside the list
# keeps its room: the buttons, the lamps' labels, the gauge and its label, and the grid with
# every column title inside it, nothing overlapping. (Each name cell tells, as its
# accessible description, the text it shows when that is shortened.)
import os

os.environ.setdefault("ZV_SCENARIO_WM", "openbox")
os.environ.setdefault("ZV_SCENARIO_SCREEN", "1280x800x24")

from readerline import reader_job  # noqa: E402
from runscreenline import DATA_FILE, RunScreenLine, check_health_column  # noqa: E402
from zvscenario import check  # noqa: E402

TOOL = "LOGO1"

line = RunScreenLine("127.0.212.61", "127.0.212.62")
line.files["line.cjb"] = reader_job(line.reader, TOOL, 0, DATA_FILE)
with line.program() as p:
    check(not p.maximized(p.main), "the main window at its first size, not maximised")
    window = p.main.extents
    check(window[2] <= 1280 and window[3] <= 800, "the main window on the screen: %r" % (window,))
    grid = line.start(p)
    health = line.misread_logged(p)
    check_health_column(p, grid, health, {TOOL + " Misread", "Removed", "Duplicate", "Invalid Record", "Sequence Error"})
    p.screenshot("health-names-1280x800")
