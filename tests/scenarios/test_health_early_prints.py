#!/usr/bin/python3
# A line that prints, on a 1024 x 768 screen under a window manager with the main window at
# its first size, whose disk holds the print journal's syncs back for its first pieces (a
# library put in the program with LD_PRELOAD keeps every sync of the journal waiting while
# a file of the scenario's exists): those pieces go to the printer before their journal
# note is on the disk, and pass like every other piece. The run screen's health list shows
# them in the row "Printed, journal late" as good pieces, not as failures: on a line where
# every piece passed (health 100) the row's bar is in a colour of its own, neither the
# failures' red nor the gauge's green, and a handful among many is a short bar, its share
# of the logged pieces; beside a misread piece later on, the misread's bar is full in the
# failures' red and the early row keeps its colour and its length. The names show whole
# and everything beside the list keeps its room.
import os
import re
import subprocess
import tempfile

os.environ.setdefault("ZV_SCENARIO_WM", "openbox")
os.environ.setdefault("ZV_SCENARIO_SCREEN", "1024x768x24")

import zvscenario  # noqa: E402
from readerline import line_settings, reader_job  # noqa: E402
from runscreenline import DATA_FILE, RunScreenLine, cell, check_health_column, health  # noqa: E402
from zvscenario import BUILD_DIR, Program, check  # noqa: E402

TOOL = "Key"
EARLY = "Printed, journal late"
# The gauge's sections by default: red (the failures' bars), orange, green.
RED, ORANGE, GREEN = (239, 39, 89), (230, 115, 0), (0, 166, 83)
WHITE, BLACK = (255, 255, 255), (0, 0, 0)
# The pieces read while the disk holds the journal's syncs, and all the pieces read.
HELD, PIECES = 3, 36
LIBRARY = os.path.join(BUILD_DIR, "tests", "libheld_file_sync.so")

check(os.path.exists(LIBRARY), "the library that holds the journal's syncs is built: %s" % LIBRARY)
# Where the program's folder lies in memory the program never syncs its journal: no print
# can go out before its note is on the disk there.
probe = tempfile.mkdtemp(prefix="zv-fs-")
kind = subprocess.run(["stat", "-f", "-c", "%T", probe], capture_output=True, text=True).stdout.strip()
os.rmdir(probe)
if kind in ("tmpfs", "ramfs"):
    print("skipped: the program's folder would lie in memory (%s)" % kind)
    raise SystemExit(77)

flag_folder = tempfile.mkdtemp(prefix="zv-held-", dir=os.environ.get("ZV_SCENARIO_RUNTIME"))
# The disk holds the journal's syncs from the moment the line runs (a start binds the job
# twice, and a journal let go syncs what it closed, so a hold from the start would hold
# the start).
flag = os.path.join(flag_folder, "disk-holds-syncs")
asan = os.environ.get("ASAN_OPTIONS", "")
# The journal is "line.sent", written anew through "line.sent.XXXXXX".
env = {"LD_PRELOAD": LIBRARY, "ZV_HELD_SYNC": flag, "ZV_HELD_SYNC_NAME": ".sent",
       # Under the address sanitizer its run-time would be no longer the first library.
       "ASAN_OPTIONS": (asan + ":" if asan else "") + "verify_asan_link_order=0"}

# The keys of the data file's records: one piece each (a key read twice is a duplicate).
keys = ["M%03d" % n for n in range(1, PIECES + 7)]
CONTROLLER, PRINTER = "127.0.231.61", "127.0.231.62"
line = RunScreenLine(CONTROLLER, PRINTER)
# The printer prints each piece as it enters slot 3.
line.files["Settings.ini"] = line_settings(CONTROLLER, 6, {3: "Printer Display Id=401\nPrinter Id=401\nPrint Sensor=1\n"})
line.files["mailing.csv"] = "Key,Name,Town\n" + "".join("%s,Name %d,Town %d\n" % (k, n, n)
                                                         for n, k in enumerate(keys, 1))
line.files["line.cjb"] = reader_job(line.reader, TOOL, 0, DATA_FILE)


def early_keys(p):
    """The keys of the pieces the program traced as printed before their journal note was on
    the disk."""
    return set(re.findall(r'Piece "([^"]*)" \(tag=\d+\): record \d+ goes to printer \d+ before its print journal note',
                          line.trace(p)))


def logged_keys(p):
    return [k for entry in line.pieces_logged(p) for k in keys if "\t%s\t" % k in entry]


def early_share(p):
    """The share of the logged pieces (whole percent, at least 1) that were printed before
    their journal note was on the disk, from the run log and the trace."""
    logged = line.pieces_logged(p)
    early = early_keys(p) & set(logged_keys(p))
    return max(1, len(early) * 100 // len(logged)) if logged and early else 0


def row_of(tree, name):
    table = tree._table()
    for row in range(table.get_n_rows()):
        if cell(tree, row, 0).name == name:
            return row
    return None


def drawn_bar(tree, name):
    """The row's bar as on the screen: (its colour, its length, the room it has), from the
    middle line of the bar's cell; None while the row is not there or not drawn."""
    from PIL import ImageGrab
    row = row_of(tree, name)
    if row is None:
        return None
    x, y, w, h = cell(tree, row, 1).area()
    shot = ImageGrab.grab(xdisplay=zvscenario._session.display).convert("RGB")
    middle = [shot.getpixel((x + i, y + h // 2)) for i in range(w)]
    colours = [c for c in middle if c not in (WHITE, BLACK)]
    if not colours:
        return None
    colour = max(set(colours), key=colours.count)
    # The frame's right edge is 4 pixels in from the cell's (no item numbers by default).
    return colour, colours.count(colour), w - 5


def value_of(tree, name):
    row = row_of(tree, name)
    return None if row is None else float(cell(tree, row, 1).name)


def apart(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def check_early_row(p, tree):
    """The early row shows the share of the logged pieces printed early and its bar is that
    long, in a colour of its own; returns (colour, length, room, share)."""
    tree.wait(lambda t: value_of(t, EARLY) == early_share(p),
              lambda: "the early row at %r%% (shows %r)" % (early_share(p), value_of(tree, EARLY)))
    share = early_share(p)
    p.wait(lambda: drawn_bar(tree, EARLY) is not None, "the early row's bar drawn")
    colour, length, room = drawn_bar(tree, EARLY)
    check(all(apart(colour, other) >= 64 for other in (RED, ORANGE, GREEN, WHITE)),
          "the early row's bar %r in a colour of its own, not the gauge's red, orange or green" % (colour,))
    check(abs(length - room * share / 100.0) <= 2, "the early bar %d of %d px long, at %r%%" % (length, room, share))
    return colour, length, room, share


def printing(p, on):
    """Print (on) or Stop, and the other caption, which the printer's report brings."""
    p.main.find(role="push button", name="Print" if on else "Stop").click()
    p.main.find(role="push button", name="Stop" if on else "Print")


with Program(files=line.files, args=["line.cjb"], peers=line.peers, env=env) as p:
    try:
        check(not p.maximized(p.main), "the main window at its first size, not maximised")
        grid = line.start(p)
        open(flag, "w").close()
        printing(p, True)
        # Every piece is read; a piece reaches the printer two cycles after its read. The
        # first pieces go to the printer while the disk holds the journal's syncs.
        for n, key in enumerate(keys[:PIECES]):
            line.shift(p)
            line.read(p, key)
            if n == HELD + 1:
                line.printer.wait_line(r"\brecord tag \d+ %s\b" % keys[HELD - 1], "the held pieces printed")
                os.remove(flag)
        p.wait(lambda: len(logged_keys(p)) >= PIECES - 5, "the pieces logged at the done slot")
        logged = logged_keys(p)
        check(all("PIECE OK" in entry for entry in line.pieces_logged(p)), "every piece logged good")
        early = early_keys(p) & set(logged)
        # Those read once the disk syncs again reach the printer after their notes are on it as
        # a rule; how many more than the held ones were printed early the trace tells.
        check(set(keys[:HELD]) <= early, "the pieces read while the disk held the syncs printed early: %r" % sorted(early))

        tree = [n for n in p.main.find_all(name="Health") if n.role == "tree"][0]
        gauge = p.main.find(role="dial", name="Health Gauge")
        gauge.wait(lambda g: g.value == 100, "every piece good: the gauge at 100")
        check(health(p, line) == 100, "the run log's health at 100")
        tree.wait(lambda t: [c.name for c in t.find_all(role="table cell")][0::2] == [EARLY],
                  lambda: "only the early row in the health list: %r" % [c.name for c in tree.find_all(role="table cell")])
        colour, length, room, share = check_early_row(p, tree)
        print("the early row: %r%% of the logged pieces, a bar %d of %d px" % (share, length, room), flush=True)
        # The printer stopped between the runs (the buttons' captions as the layout checks
        # know them).
        printing(p, False)
        check_health_column(p, grid, tree, {EARLY})
        p.screenshot("health-early-prints-all-good", p.main)
        printing(p, True)

        # A misread piece, then enough read pieces to take it to the done slot.
        line.shift(p)
        line.read(p, "NOREAD")
        for key in keys[PIECES:]:
            line.shift(p)
            line.read(p, key)
        gauge.wait(lambda g: g.value < 100, "the misread piece logged: the gauge below 100")
        tree.wait(lambda t: value_of(t, TOOL + " Misread") == 100.0, "the misread's row, the only failure, at 100")
        p.wait(lambda: drawn_bar(tree, TOOL + " Misread") is not None, "the misread's bar drawn")
        misread_colour, misread_length, misread_room = drawn_bar(tree, TOOL + " Misread")
        check(misread_colour == RED, "the misread's bar in the failures' red: %r" % (misread_colour,))
        check(abs(misread_length - misread_room) <= 1, "the misread's bar full: %d of %d px" % (misread_length, misread_room))
        after, _, _, _ = check_early_row(p, tree)
        check(after == colour, "the early row keeps its colour beside a failure: %r, %r" % (after, colour))
        printing(p, False)
        check_health_column(p, grid, tree, {EARLY, TOOL + " Misread", "Removed", "Sequence Error"})
        p.screenshot("health-early-prints-beside-a-misread", p.main)
    finally:
        if os.path.exists(flag):
            os.remove(flag)
