#!/usr/bin/python3
# A full log does not stall a screen reader. A free-running camera whose eight tools log
# every read fills the log with thousands of lines; the Log list then has as children only
# the lines in view, still answers for any line by its row, and a walk of the whole main
# window ends within the harness's usual limit. Before, every stored line was a child of
# the list, and a walk of the window over a full log took minutes.

from cameraline import camera_job
from zvscenario import TIMEOUT, Peer, Program, _log, check

SERIAL = 3377
TOOLS = "".join("[Camera.0.Tool.%d]\r\nTool.Type=0\r\nTool.Name=Read%d\r\nTool.LogReads=1\r\nTool.DecodeTimeout=5\r\n"
                % (i, i + 1) for i in range(8))
# The camera runs free: it takes a picture whenever the program asks for the next one.
JOB = camera_job(SERIAL, TOOLS).replace("Trigger=1\r\n", "Trigger=0\r\n")
LINES = 4000

camera = Peer("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", str(SERIAL))
with Program(files={"flood.cjb": JOB}, args=["flood.cjb"], usb_sim=True, peers=[camera]) as p:
    p.main.find(role="page tab", name="Log").click()
    log = p.main.find(role="list", name="Log")

    def stored():
        """The lines the list holds: its rows, or its children where it offers no rows."""
        acc = log._fresh()
        rows = acc.get_n_rows() if acc.get_table_iface() is not None else 0
        return max(rows, acc.get_child_count())
    p.wait(lambda: stored() >= LINES, "the log to hold %d lines" % LINES, timeout=10 * TIMEOUT)

    # The children are the lines in view: no more than fit in the list's height. (Which
    # lines those are moves on with every read, so it is left to the widget tests.)
    children = log.children()
    check(children, "the lines in view are the list's children")
    _, _, _, height = log.extents
    _, _, _, line_height = children[0].extents
    check(line_height > 0 and len(children) <= height // line_height + 2,
          "%d children in a list %d px high with lines of %d px (%d lines stored)"
          % (len(children), height, line_height, stored()))

    # Any line is read by its row, in view or not: the oldest is off the screen.
    check(log.row_count() >= LINES and log.column_count() == 1, "a row per line: %d" % log.row_count())
    oldest = log._table().get_accessible_at(0, 0)
    check(oldest is not None, "the oldest line by its row")
    oldest = type(log)(oldest, p)
    check(oldest.role == "list item" and oldest.name and not oldest.showing,
          "the oldest line, off the screen: %r %r %r" % (oldest.role, oldest.name, oldest.states))
    check(any("Read5: <" in log.cell(r, 0) for r in range(log.row_count() - 20, log.row_count())),
          "the tools' reads among the newest lines")

    # A screen reader's walk of the whole window (hidden parts too) ends within the limit.
    _log("walk of the main window, %d lines in the log" % stored())
    seen = p.main.walk_whole(lambda: ", %d lines in the log" % stored())
    _log("walked %d objects" % seen)
    check(seen < 20000, "the walk met %d objects" % seen)
    p.screenshot("scenario-log-full", p.main)
