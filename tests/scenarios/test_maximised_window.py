#!/usr/bin/python3
# A main window left maximised comes back maximised on the next start, and restoring it
# gives back the normal size and place it had before it was maximised.
import os
import re

os.environ.setdefault("ZV_SCENARIO_WM", "openbox")
os.environ.setdefault("ZV_SCENARIO_SCREEN", "1600x1000x24")
from zvscenario import Program, check  # noqa: E402

with Program() as p:
    normal = p.main.extents
    check(normal[2] < 1600, "the first start is not maximised: %r" % (normal,))
    p.maximize(p.main)
    p.menu("File", "Exit")
    check(p.wait_exit() == 0, "the program ends")
    state = p.read("ZVSystem.cfg")
    entry = re.search(r"WinSave\d+=1,(-?\d+),(-?\d+),(\d+),(\d+),0,1\r\n", state)
    check(entry, "the main window's entry says it is maximised:\n%s" % state)
    check((int(entry.group(3)), int(entry.group(4))) == normal[2:], "the normal size is kept: %s" % entry.group(0))
    p.restart()
    p.wait(lambda: p.maximized(p.main), "the main window maximised again")
    p.wait(lambda: p.main.extents[2] > normal[2] and p.main.extents[3] > normal[3], "the main window's maximised size")
    p.screenshot("scenario-maximised-window")
    p.maximize(p.main, on=False)
    p.wait(lambda: p.main.extents[2:] == normal[2:], "the normal size back: %r" % (p.main.extents,))
