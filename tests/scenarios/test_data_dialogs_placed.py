#!/usr/bin/python3
# Go To Record, Lookup Key and Search File open where the operator sees what they find:
# the data pane centres the record found on its rows, and each dialog opens clear of that
# row and of the other two, all three open together on a file of 300 records.
from zvscenario import Peer, Program, check

RECORDS = 300
BIG = "".join("K%04d,Name %d,Town %d\r\n" % (i, i, i) for i in range(1, RECORDS + 1))


def selected_row(table):
    """The key and the screen rectangle of the selected row's cells."""
    cells = table.find_all(role="table cell", selected=True)
    if not cells:
        return None, None
    boxes = [c.extents for c in cells]
    left, top = min(b[0] for b in boxes), min(b[1] for b in boxes)
    right, bottom = max(b[0] + b[2] for b in boxes), max(b[1] + b[3] for b in boxes)
    return cells[0].name, (left, top, right - left, bottom - top)


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


with Program(job="mailing.cjb", files={"mailing.csv": BIG}, args=["mailing.cjb"], usb_sim=True,
             peers=[Peer("sim_usb_camera", "@USB@", "--serial", "2020")]) as p:
    p.main.find(role="page tab", name="Data").click()
    table = p.main.find(role="table", name="Data")
    table.wait(lambda n: n.row_count() == RECORDS, "the job's 300 records")

    opened = []
    steps = [("Go To Record...", "Go To Record", "K0150"), ("Lookup Key...", "Lookup Key", "K0200"),
             ("Search...", "Search File", "K0250")]
    for item, title, key in steps:
        p.menu("View", "Data", item)
        dialog = p.window(role="dialog", name=title)
        if title == "Go To Record":
            dialog.find(role="text", label="Enter record number:").set_text(key[1:].lstrip("0"))
        elif title == "Lookup Key":
            dialog.find(role="combo box", label="Key:").find(role="text").set_text(key)
        else:
            dialog.find(role="combo box", label="Find what :").find(role="text").set_text(key)
            dialog.find(role="radio button", name="Whole File").click()
        dialog.find(role="push button", name="Go To" if title == "Go To Record" else "Find").click()
        table.wait(lambda n: selected_row(n)[0] == key, "%s selected by %s" % (key, title))
        _, row = selected_row(table)
        opened.append((title, dialog))
        for name, each in opened:
            check(not overlap(each.extents, row), "%s %r over the row found %r" % (name, each.extents, row))
        for name, other in opened[:-1]:
            check(not overlap(dialog.extents, other.extents),
                  "%s %r over %s %r" % (title, dialog.extents, name, other.extents))
    p.screenshot("data-navigation-dialogs")
