#!/usr/bin/python3
# What the operator needs shows at the window's smallest size and the layout uses the room
# of a larger one. A line with an external reader whose tool has a long name misreads a
# piece: at the default 1024 x 768 the camera panel's tools grid shows every column whole
# on the screen (narrowed, not scrolled away) and the run screen's health list keeps its
# bars readable beside the long name; at 1600 x 1000 (the size stored from a last run) the
# tools grid and the run grid are wider and the result column has the spare room.
import os

os.environ.setdefault("ZV_SCENARIO_SCREEN", "1600x1000x24")

from readerline import reader_job  # noqa: E402
from runscreenline import DATA_FILE, RunScreenLine, header_boxes, unreadable_rows  # noqa: E402
from zvscenario import DATA_DIR, check  # noqa: E402

TOOL = "Address Block Reader"
with open(os.path.join(DATA_DIR, "ZVSystem.cfg")) as f:
    SYSTEM = f.read()


def run(size, stored):
    line = RunScreenLine("127.0.39.61" if stored else "127.0.39.71", "127.0.39.62" if stored else "127.0.39.72")
    line.files["line.cjb"] = reader_job(line.reader, TOOL, 0, DATA_FILE)
    if stored:
        line.files["ZVSystem.cfg"] = SYSTEM + "\n[UI]\nWinSave0=1,0,0,%d,%d,0\n" % size
    with line.program() as p:
        p.wait(lambda: tuple(p.main.extents[2:]) == size, lambda: "the window at %r: %r" % (size, p.main.extents[2:]))
        grid = line.start(p)
        health = line.misread_logged(p)
        health.wait(lambda n: any(c.name == TOOL + " Misread" for c in n.find_all(role="table cell")),
                    "the tool's misreads in the health list")
        health.wait(lambda n: not unreadable_rows(n, names=False),
                    lambda: "every bar readable: %s" % "; ".join(unreadable_rows(health, names=False)))
        run_grid = grid.extents
        p.screenshot("layout-%dx%d-run" % size)

        p.main.find(role="page tab", name="Camera").click()
        tools = p.main.find(role="table", name="Tools")
        tools.wait(lambda n: n.cell(0, 0) == TOOL, "the reader's tool in the grid")

        def hidden_columns():
            """The columns narrower than 30 px or not within the grid: (title, (x, w))."""
            gx, gy, gw, gh = tools.extents
            return [(title, (bx, bw)) for title, (bx, by, bw, bh) in zip(tools.headers(), header_boxes(tools))
                    if not (bw >= 30 and gx <= bx and bx + bw <= gx + gw)]
        p.wait(lambda: not hidden_columns(),
               lambda: "every column shown within the grid %r: %r" % (tools.extents, hidden_columns()))
        gx, gy, gw, gh = tools.extents
        boxes = header_boxes(tools)
        p.screenshot("layout-%dx%d-camera" % size)
        return gw, run_grid[2], boxes[3][2]


small = run((1024, 768), False)
large = run((1600, 1000), True)
check(large[0] > small[0] + 300 and large[1] > small[1] + 300,
      "the grids take the larger window's room: tools %d -> %d, run %d -> %d" % (small[0], large[0], small[1], large[1]))
check(large[2] > 128, "the result column has the spare room: %d px" % large[2])
