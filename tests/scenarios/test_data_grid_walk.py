#!/usr/bin/python3
# A large data file does not stall a screen reader. With a job whose data file holds
# 20,000 records of five fields, the data pane's grid "Data" has as children only its
# column titles and the cells (and row numbers) of the rows in view, still answers for any
# record's cell by its row, and a walk of the whole main window ends within the harness's
# usual limit. Before, every cell of every record was a child of the grid (some 120,000),
# and a walk of the window took minutes.

from zvscenario import TIMEOUT, Node, Peer, Program, _log, check

RECORDS = 20000
BIG = "".join("K%05d,Name %d,Street %d,Town %d,%05d\r\n" % (i, i, i, i, 10000 + i) for i in range(1, RECORDS + 1))

with Program(job="mailing.cjb", files={"mailing.csv": BIG}, args=["mailing.cjb"], usb_sim=True,
             peers=[Peer("sim_usb_camera", "@USB@", "--serial", "2020")]) as p:
    p.main.find(role="page tab", name="Data").click()
    table = p.main.find(role="table", name="Data")
    table.wait(lambda n: n.row_count() == RECORDS, "the job's %d records" % RECORDS, timeout=4 * TIMEOUT)
    columns = table.column_count()
    check(columns == 5, "a column per field: %r" % table.headers())

    # The children: the titles, then the rows in view, each its number and its cells.
    def first_in_view(n):
        cells = [c for c in n.children() if c.role == "table cell"]
        return cells if cells and cells[0].name == "K00001" and all(c.showing for c in cells[:columns]) else None
    cells = table.wait(first_in_view, lambda: "the first record's cells in view among the grid's children: %r"
                       % [c.name for c in table.children()][:2 * columns])
    children = table.children()
    _, _, _, height = table.extents
    _, _, _, row_height = cells[0].extents
    rows_in_view = height // max(1, row_height) + 2
    check(row_height > 0 and len(children) <= columns + rows_in_view * (columns + 1),
          "%d children in a grid %d px high with rows of %d px" % (len(children), height, row_height))

    # Any record's cell by its row, in view or not: the last is off the screen.
    check(table.cell(RECORDS - 1, 0) == "K%05d" % RECORDS and table.cell(RECORDS - 1, 3) == "Town %d" % RECORDS,
          "the last record by its row: %r" % [table.cell(RECORDS - 1, c) for c in range(columns)])
    last = Node(table._table().get_accessible_at(RECORDS - 1, 0), p)
    check(last.role == "table cell" and not last.showing, "the last record off the screen: %r" % last.states)

    # A screen reader's walk of the whole window (hidden parts too) ends within the limit.
    _log("walk of the main window with %d records in the data pane" % RECORDS)
    seen = p.main.walk_whole()
    _log("walked %d objects" % seen)
    check(seen < 20000, "the walk met %d objects" % seen)
    p.screenshot("scenario-data-grid-walk", p.main)
