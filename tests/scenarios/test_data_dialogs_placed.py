#!/usr/bin/python3
# Go To Record, Lookup Key and Search File open where the operator sees what they find:
# the data pane centres the record found on its rows, and each dialog opens clear of that
# row and of the other two, all three open together on a file of 300 records.
from datadialogs import clear_of, find_with, selected_row
from zvscenario import Peer, Program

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
        opened.append((title, dialog))
        clear_of(table, dict(opened), "%s found by %s in view, every dialog clear of it and of each other" % (key, title))
    p.screenshot("data-navigation-dialogs")
