#!/usr/bin/python3
# The data pane and the record navigation dialogs: the job's csv file shows in the pane;
# File > Open Data File loads another; Go To Record, Lookup Key and Search File (down and
# up, with and without letter case) move the pane's selection, and what they refuse is
# answered with a message; the pane's own entry looks keys up.
from mainwindow_common import open_job
from zvscenario import Peer, Program, check

RECORDS = 300
BIG = "".join("K%04d,Name %d,%s\r\n" % (i, i, "Bonn" if i == 150 else "Town %d" % i)
              for i in range(1, RECORDS + 1))


def selected_key(table):
    """The first field of the selected row."""
    cells = [c for c in table.find_all(role="table cell", selected=True)]
    return cells[0].name if cells else None


def answer_box(p, text):
    """The message box with this text, closed with its OK button."""
    box = p.window(role="alert", name="Zentrova")
    check(box.exists(role="label", name=text), "a message %r:\n%s" % (text, box.dump()))
    box.find(role="push button", name="OK").click()
    box.wait_gone()


with Program(job="mailing.cjb", copy=["mailing.csv"], files={"big.csv": BIG}, usb_sim=True,
             peers=[Peer("sim_usb_camera", "@USB@", "--serial", "2020")]) as p:
    p.main.find(role="page tab", name="Data").click()
    table = p.main.find(role="table", name="Data")
    name = p.main.find(role="text", label="Data file:")
    name.wait(lambda n: n.text == "Not Loaded", lambda: "no data file before the job: %r" % name.text)
    check(table.row_count() == 0 and table.column_count() == 0, "an empty grid without a file")

    # The job's data file.
    open_job(p, p.path("mailing.cjb"))
    name.wait(lambda n: n.text == "mailing.csv", "the job's data file in the pane")
    table.wait(lambda n: n.row_count() == 6, "the job's six records")
    table.wait(lambda n: n.headers() == ["Field 1", "Field 2", "Field 3"], lambda: "the columns: %r" % table.headers())
    table.wait(lambda n: n.rows()[1] == ["M001", "Name 1", "Town 1"], lambda: "record 2: %r" % table.rows()[1])

    # File > Open Data File: another file of the same type.
    p.menu("File", "Open Data File...")
    dialog = p.window(role="dialog", name="Open Data File")
    dialog.find(role="text", name="File name:").set_text(p.path("big.csv"))
    dialog.find(role="push button", name="Open").click()
    dialog.wait_gone()
    # The job has been run with its own file: the operator is warned about the change.
    answer_box(p, "The current Data-File has %d records.  This job (mailing) was already run with a Data-File "
                  "having 6 records!\nThe duplicate checking and missed record logs may be invalid." % RECORDS)
    name.wait(lambda n: n.text == "big.csv", "the opened file's name in the pane")
    table.wait(lambda n: n.row_count() == RECORDS, "the opened file's records")
    table.wait(lambda n: n.cell(RECORDS - 1, 0) == "K%04d" % RECORDS,
               lambda: "the last record: %r" % table.cell(RECORDS - 1, 0))
    p.screenshot("data-pane")

    # Go To Record.
    p.menu("View", "Data", "Go To Record...")
    goto = p.window(role="dialog", name="Go To Record")
    edit = goto.find(role="text", label="Enter record number:")
    edit.set_text("100")
    goto.find(role="push button", name="Go To").click()
    table.wait(lambda n: selected_key(n) == "K0100", "record 100 selected")
    p.screenshot("data-goto-record", goto)
    for refused in ["0", "-1", str(RECORDS + 1)]:
        edit.set_text(refused)
        goto.find(role="push button", name="Go To").click()
        answer_box(p, "Invalid record number.")
        check(selected_key(table) == "K0100", "the selection stays after %r" % refused)
    goto.find(role="push button", name="Close").click()
    goto.wait_gone()

    # Lookup Key: keys are exact.
    p.menu("View", "Data", "Lookup Key...")
    lookup = p.window(role="dialog", name="Lookup Key")
    key = lookup.find(role="combo box", label="Key:").find(role="text")
    key.set_text("K0250")
    lookup.find(role="push button", name="Find").click()
    table.wait(lambda n: selected_key(n) == "K0250", "the record of key K0250 selected")
    p.screenshot("data-lookup-key", lookup)
    key.set_text("k0250")
    lookup.find(role="push button", name="Find").click()
    answer_box(p, 'Match not found for key = "k0250"')
    check(selected_key(table) == "K0250", "the selection stays when a key is not found")
    lookup.find(role="push button", name="Close").click()
    lookup.wait_gone()

    # Search File: down from the cursor, then up, then with letter case.
    p.menu("View", "Data", "Search...")
    search = p.window(role="dialog", name="Search File")
    what = search.find(role="combo box", label="Find what :").find(role="text")
    what.set_text("name 26")
    search.find(role="radio button", name="From Cursor").click()
    search.find(role="radio button", name="Down").click()
    search.find(role="push button", name="Find").click()
    table.wait(lambda n: selected_key(n) == "K0260", "the next record with 'name 26' downwards")
    search.find(role="radio button", name="Up").click()
    what.set_text("BONN")
    search.find(role="push button", name="Find").click()
    table.wait(lambda n: selected_key(n) == "K0150", "the record with 'Bonn' upwards")
    p.screenshot("data-search-file", search)
    search.find(role="check box", name="Match Case:").click()
    search.find(role="radio button", name="Whole File").click()
    search.find(role="push button", name="Find").click()
    answer_box(p, 'Unable to find string.\n\nString: "BONN"')
    check(selected_key(table) == "K0150", "the selection stays when nothing matches")
    search.find(role="push button", name="Close").click()
    search.wait_gone()

    # The pane's own entry looks keys up.
    entry = p.main.find(role="text", name="Lookup Key")
    entry.set_text("K0007")
    p.main.find(role="push button", name="Lookup Key").click()
    table.wait(lambda n: selected_key(n) == "K0007", "the pane's key lookup")

    p.menu("File", "Exit")
    # The job changed its data file: its save prompt is answered No.
    box = p.window(role="alert", name="Zentrova")
    check(box.exists(role="label", name="Save changes to mailing.cjb?"), "the save prompt:\n" + box.dump())
    box.find(role="push button", name="No").click()
    check(p.wait_exit() == 0, "the program ends with status 0")
    check("mailing.csv" in p.read("mailing.cjb"), "the job keeps its own data file when not saved")
