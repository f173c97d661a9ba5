#!/usr/bin/python3
# A record found where the data pane cannot centre it (near the end or the start of a file
# of 20,000 records) stays in view with Go To Record, Lookup Key and Search File open under
# a window manager, the main window maximised: a dialog over its row moves off it, clear
# of the other two.
import os

os.environ.setdefault("ZV_SCENARIO_WM", "openbox")
os.environ.setdefault("ZV_SCENARIO_SCREEN", "1600x1000x24")
from datadialogs import clear_of, find_outside_lists, find_with, selected_row  # noqa: E402
from zvscenario import Peer, Program  # noqa: E402

RECORDS = 20000
BIG = "".join("K%05d,Name %d,Town %d\r\n" % (i, i, i) for i in range(1, RECORDS + 1))


with Program(job="mailing.cjb", files={"mailing.csv": BIG}, args=["mailing.cjb"], usb_sim=True,
             peers=[Peer("sim_usb_camera", "@USB@", "--serial", "2020")]) as p:
    # The operator's window fills the screen: the dialogs open over the grid's corners.
    p.maximize(p.main)
    # The grid's 20,000 rows are children on the bus: the controls are looked for outside it.
    bar = p.wait(lambda: find_outside_lists(p.main, "menu bar"), "the menu bar")
    p.wait(lambda: find_outside_lists(p.main, "page tab", "Data"), "the Data tab").click()
    table = p.wait(lambda: find_outside_lists(p.main, "table", "Data"), "the data grid")
    table.wait(lambda n: n.row_count() == RECORDS, "the job's 20,000 records")
    tx, ty, tw, th = table.extents

    # The three dialogs open, each finding a record the pane centres.
    dialogs = {}
    for item, title, key in [("Go To Record...", "Go To Record", "K10000"), ("Lookup Key...", "Lookup Key", "K12000"),
                             ("Search...", "Search File", "K14000")]:
        p.menu("View", "Data", item, bar=bar)
        dialogs[title] = p.window(role="dialog", name=title)
        find_with(dialogs[title], title, key)
        table.wait(lambda n: selected_row(n)[0] == key, "%s selected by %s" % (key, title))
        clear_of(table, dialogs, "%s found by %s in view" % (key, title))

    # Records the pane cannot centre: the last ones land on the bottom rows, the first on
    # the top rows.
    cases = [("Lookup Key", "K20000"), ("Go To Record", "K19999"), ("Search File", "K19998"),
             ("Go To Record", "K00001"), ("Lookup Key", "K00002"), ("Go To Record", "K20000")]
    for title, key in cases:
        find_with(dialogs[title], title, key)
        table.wait(lambda n: selected_row(n)[0] == key, "%s selected by %s" % (key, title))

        def in_grid(n):
            _, row = selected_row(n)
            return row is not None and ty <= row[1] and row[1] + row[3] <= ty + th
        table.wait(in_grid, lambda: "the row of %s %r within the grid %r" % (key, selected_row(table)[1], table.extents))
        clear_of(table, dialogs, "%s found by %s in view" % (key, title))
        if key == "K20000" and title == "Lookup Key":
            p.screenshot("data-dialogs-found-last-record")
    p.screenshot("data-dialogs-found-row")
