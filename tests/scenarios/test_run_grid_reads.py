#!/usr/bin/python3
# On the smallest screen (1024 x 768, the window maximised under a window manager) the run
# grid shows every piece's key whole although its four data columns hold long addresses:
# the key tool's column keeps the width its reads need and the data columns narrow (their
# texts shortened, whole in their names and tooltips). Each cell tells, as its accessible
# description, the text it shows when that is shortened; the keys, which differ only at
# their ends, have none.
import os

os.environ.setdefault("ZV_SCENARIO_WM", "openbox")
os.environ.setdefault("ZV_SCENARIO_SCREEN", "1024x768x24")

from readerline import reader_job  # noqa: E402
from runscreenline import RunScreenLine, cell, data_file  # noqa: E402
from zvscenario import check  # noqa: E402

DATA_FILE = data_file(["Name", "Street", "Town", "County"])

KEYS = ["ZQ0000046", "ZQ0000047", "ZQ0000048"]
ADDRESS = ("Alexandra Montgomery-Fitzwilliam of the Upper Hall %d",
           "1234 Lower Kensington Gardens Road West Terrace %d",
           "Saint Leonards-on-Sea Borough and Old Town Ward %d",
           "East Sussex and Brighton with Hove District Area %d")
DATA = "Key,Name,Street,Town,County\n" + "".join(
    "%s,%s\n" % (key, ",".join(field % n for field in ADDRESS)) for n, key in enumerate(KEYS, 46))

line = RunScreenLine("127.0.173.11", "127.0.173.12")
line.files["line.cjb"] = reader_job(line.reader, "Key", 0, DATA_FILE)
line.files["mailing.csv"] = DATA
with line.program() as p:
    p.maximize(p.main)
    grid = line.start(p)
    check([h.strip() for h in grid.headers()] == ["0:Key*", "Name", "Street", "Town", "County"],
          "the columns: %r" % grid.headers())
    line.read_keys(p, grid, KEYS)
    grid.wait(lambda g: g.cell(0, 1) == ADDRESS[0] % 48, "the last piece's record in its row")

    def shown(row, column):
        node = cell(grid, row, column)
        return node.description or node.name

    def keys_whole(g):
        return all(not cell(g, row, 0).description for row in range(3))

    # The grid fits its columns at its next refresh: the keys then show whole.
    shortened = {row: cell(grid, row, 0).description for row in range(3)}
    grid.wait(keys_whole, "the keys shown whole (at first shown as %r)" % shortened)
    check([shown(row, 0) for row in range(3)] == KEYS[::-1], "the keys as shown: %r" %
          [shown(row, 0) for row in range(3)])
    # The fixture squeezes the grid: the long data texts are shortened, not the keys.
    for column in range(1, 5):
        text, description = grid.cell(0, column), cell(grid, 0, column).description
        check(description and description != text and "\u2026" in description,
              "data column %d shortened (%r shows %r)" % (column, text, description))
    x, y, w, h = cell(grid, 0, 0).extents
    check(w > 0 and x + w <= 1024, "the key column on the screen: %r" % ((x, w),))
    p.screenshot("run-grid-reads-1024x768")
