#!/usr/bin/python3
# A record found where the data pane cannot centre it (near the end or the start of a file
# of 20,000 records) stays in view with Go To Record, Lookup Key and Search File open under
# a window manager, the main window maximised: a dialog over its row moves off it, clear
# of the other two.
import os

os.environ.setdefault("ZV_SCENARIO_WM", "openbox")
os.environ.setdefault("ZV_SCENARIO_SCREEN", "1600x1000x24")
from datadialogs import find_outside_lists, find_with, overlap, selected_row  # noqa: E402
from zvscenario import Peer, Program, check  # noqa: E402

RECORDS = 20000
BIG = "".join("K%05d,Name %d,Town %d\r\n" % (i, i, i) for i in range(1, RECORDS + 1))


def clear_of(table, dialogs, what):
    """Until no dialog covers the selected row and none covers another."""
    def clear():
        _, row = selected_row(table)
        boxes = [(title, dialog.extents) for title, dialog in dialogs.items()]
        over = ["%s %r over the row %r" % (title, box, row) for title, box in boxes if overlap(box, row)]
        over += ["%s %r over %s %r" % (a, abox, b, bbox) for i, (a, abox) in enumerate(boxes)
                 for b, bbox in boxes[i + 1:] if overlap(abox, bbox)]
        clear.last = over
        return not over
    clear.last = []
    try:
        table.wait(lambda n: clear(), what)
    finally:
        if clear.last:
            print("still covered: %s" % "; ".join(clear.last))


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
        _, row = selected_row(table)
        check(ty <= row[1] and row[1] + row[3] <= ty + th, "the row of %s %r within the grid %r" % (key, row, table.extents))
        clear_of(table, dialogs, "%s found by %s in view" % (key, title))
        if key == "K20000" and title == "Lookup Key":
            p.screenshot("data-dialogs-found-last-record")
    p.screenshot("data-dialogs-found-row")
