#!/usr/bin/python3
# On a large screen (1600 x 1000, the window maximised under a window manager) the run
# screen's health list shows its categories' names whole ("BLOB1 Misread", "Sequence
# Error"), with their bars readable beside them: the list takes the width its names need.
# Each name cell tells, as its accessible description, the text it shows when that is
# shortened; here none is.
import os

os.environ.setdefault("ZV_SCENARIO_WM", "openbox")
os.environ.setdefault("ZV_SCENARIO_SCREEN", "1600x1000x24")

from readerline import reader_job  # noqa: E402
from runscreenline import DATA_FILE, RunScreenLine, shortened_names, unreadable_rows  # noqa: E402

TOOL = "BLOB1"
line = RunScreenLine("127.0.173.61", "127.0.173.62")
line.files["line.cjb"] = reader_job(line.reader, TOOL, 0, DATA_FILE)
with line.program() as p:
    p.maximize(p.main)
    line.start(p)
    health = line.misread_logged(p)
    health.wait(lambda n: {TOOL + " Misread", "Sequence Error"} <= {c.name for c in n.find_all(role="table cell")},
                "the tool's misreads and the sequence errors in the health list")
    health.wait(lambda n: not shortened_names(n), lambda: "every name shown whole (shortened: %r)" % shortened_names(health))
    # The list takes the width its names need in its own time.
    health.wait(lambda n: not unreadable_rows(n),
                lambda: "every name within the list beside a readable bar: %s" % "; ".join(unreadable_rows(health)))
    p.screenshot("health-names-1600x1000")
