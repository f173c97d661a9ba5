#!/usr/bin/python3
# Go To Record, Lookup Key and Search File open where the operator sees what they find:
# the data pane centres the record found on its rows, and each dialog opens clear of that
# row and of the other two, all three open together on a file of 300 records.
from datadialogs import find_with, overlap, selected_row
from zvscenario import Peer, Program, check

RECORDS = 300
BIG = "".join("K%04d,Name %d,Town %d\r\n" % (i, i, i) for i in range(1, RECORDS + 1))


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
        find_with(dialog, title, key)
        table.wait(lambda n: selected_row(n)[0] == key, "%s selected by %s" % (key, title))
        _, row = selected_row(table)
        opened.append((title, dialog))
        for name, each in opened:
            check(not overlap(each.extents, row), "%s %r over the row found %r" % (name, each.extents, row))
        for name, other in opened[:-1]:
            check(not overlap(dialog.extents, other.extents),
                  "%s %r over %s %r" % (title, dialog.extents, name, other.extents))
    p.screenshot("data-navigation-dialogs")
