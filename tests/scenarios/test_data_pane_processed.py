#!/usr/bin/python3
# Processed records in the data pane on a simulated line: a piece read as M001 and logged
# good at the done slot marks its record processed, and the pane draws that record's row in
# the processed colour (green text) while the records no piece has taken stay as they were.
from runscreenline import RunScreenLine, cell
from zvscenario import check

GREEN = (0, 192, 0)


def colours(p, table, row):
    """Every colour drawn in the row's first cell on the screen."""
    from PIL import ImageGrab
    import zvscenario
    x, y, w, h = cell(table, row, 0).area()
    check(w > 4 and h > 4, "row %d has no room on the screen: %r" % (row, (x, y, w, h)))
    shot = ImageGrab.grab(xdisplay=zvscenario._session.display).convert("RGB")
    area = shot.crop((x + 1, y + 1, x + w - 1, y + h - 1))
    return {colour for _, colour in (area.getcolors(maxcolors=1 << 16) or [])}


def row_of(table, key):
    rows = [row[0] for row in table.rows()]
    check(key in rows, "%s in the pane: %r" % (key, rows))
    return rows.index(key)


def green(p, table, key):
    return GREEN in colours(p, table, row_of(table, key))


line = RunScreenLine("127.0.39.41", "127.0.39.42")
with line.program() as p:
    line.start(p)
    p.main.find(role="page tab", name="Data").click()
    table = p.main.find(role="table", name="Data")
    table.wait(lambda t: "M004" in [row[0] for row in t.rows()], "the job's records in the pane")
    check(not green(p, table, "M001"), "no record processed before the run")

    # M001 is read in slot 1 and logged good at the done slot; M002 is read and still on
    # the line; M003 is never read.
    p.main.find(role="page tab", name="Run").click()
    line.shift(p)
    line.read(p, "M001")
    line.shift(p)
    line.read(p, "M002")
    for _ in range(3):
        line.shift(p)
    p.wait(lambda: any("M001" in l and "PIECE OK" in l for l in line.pieces_logged(p)), "M001 logged good")

    p.main.find(role="page tab", name="Data").click()
    table = p.main.find(role="table", name="Data")
    p.wait(lambda: green(p, table, "M001"), "the processed record's row in green")
    check(not green(p, table, "M002"), "a record on the line but not yet logged is not processed")
    check(not green(p, table, "M003"), "a record no piece has taken is not processed")
    p.screenshot("data-pane-processed", p.main)
