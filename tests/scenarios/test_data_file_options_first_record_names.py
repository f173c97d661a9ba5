#!/usr/bin/python3
# File > Data File Options with "Field Names in First Record" set before any data file is
# loaded: once a data file (code page 1252, its first record the column names) is opened,
# the dialog's greyed name boxes show that record's names, the euro sign as itself; the
# run grid's data columns are titled with them. The operator clears the check box and
# presses OK: the names stay, typed now, and the run grid keeps its titles. A column bound
# to field number 0 (no field) keeps that number through OK.
from ctrlline import CtrlLine
from readerline import reader_job
from zvscenario import check

# A CSV layout, no data file loaded.
CSV_NO_FILE = "[File]\nUsed=1\nFormat.FileType=CSV\nDataFile=\n"
COLUMNS = "[DataFileSettings]\nFieldNum.1=2\nFieldName.1=A\nFieldNum.2=4\nFieldName.2=B\n" \
          "FieldNum.3=3\nFieldName.3=C\nFieldNum.4=1\nFieldName.4=D\n"
DATA = b"Key,Name,Town,Montant (\x80)\r\nK001,Name 1,Town 1,\"1,00 \x80\"\r\n"
NAMES = ["Name", "Montant (\u20ac)", "Town", "Key"]
# Three slots: done at 2, removed at 3; no printer.
SLOTS = ["Shift Sensor=1", "Shift Sensor=1\nDone Sensor=1", "Shift Sensor=1\nRemove Sensor=1"]


def data_titles(grid):
    return [h.strip() for h in grid.headers()][1:]


def open_options(p):
    """File > Data File Options...: the dialog and its four name boxes."""
    p.menu("File", "Data File Options...")
    fmt = p.window(role="dialog", name="File Format Detail")
    boxes = fmt.find_all(role="text", name=lambda n: n.startswith("Field Name: "))
    check(len(boxes) == 4, "four name boxes: %r" % boxes)
    return fmt, boxes


# A job of CSV files without a data file loaded, whose data columns show fields 2, 4, 3
# and 1.
line = CtrlLine("127.0.38.21", SLOTS)
line.files["line.cjb"] = reader_job(line.reader, "Key", 0, CSV_NO_FILE + COLUMNS)
line.files["names.csv"] = DATA
with line.program() as p:
    line.set_up(p)
    p.main.find(role="page tab", name="Run").click()
    grid = p.main.find(role="table", name="Slots")
    grid.wait(lambda g: g.row_count() == 3, "a row per slot")
    check(data_titles(grid) == [], "no data columns without a data file: %r" % grid.headers())

    # The names are to come from the first record; no data file is loaded yet.
    fmt, boxes = open_options(p)
    first = fmt.find(role="check box", name="Field Names in First Record")
    check(not first.checked, "the names typed at first")
    first.click()
    first.wait(lambda n: n.checked, "the box set")
    fmt.find(role="push button", name="OK").click()
    fmt.wait_gone()

    p.menu("File", "Open Data File...")
    dialog = p.window(role="dialog", name="Open Data File")
    dialog.find(role="text", name="File name:").set_text(p.path("names.csv"))
    dialog.find(role="push button", name="Open").click()
    dialog.wait_gone()
    grid.wait(lambda g: data_titles(g) == NAMES, "the first record's names as titles: %r" % grid.headers())

    fmt, boxes = open_options(p)
    check([b.text for b in boxes] == NAMES and not any(b.enabled for b in boxes),
          "the greyed boxes show the first record's names: %r" % [(b.text, b.enabled) for b in boxes])
    p.screenshot("data-file-options-first-record-names", fmt)
    first = fmt.find(role="check box", name="Field Names in First Record")
    first.click()
    first.wait(lambda n: not n.checked, "the box cleared")
    p.wait(lambda: all(b.enabled for b in boxes), "the name boxes open")
    check([b.text for b in boxes] == NAMES, "the names kept in the open boxes: %r" % [b.text for b in boxes])
    fmt.find(role="push button", name="OK").click()
    fmt.wait_gone()
    grid.wait(lambda g: data_titles(g) == NAMES, "the titles kept, typed now: %r" % grid.headers())

    # The dialog opened again shows them as the typed names.
    fmt, boxes = open_options(p)
    check([b.text for b in boxes] == NAMES and all(b.enabled for b in boxes),
          "the typed names: %r" % [(b.text, b.enabled) for b in boxes])

    # The third column is bound to no field (field number 0): OK takes the 0 without a
    # message, and the dialog opened again still shows it, not 1.
    field = fmt.find(role="spin button", name="Field#: 3")
    check(field.text == "3", "the third column shows field 3: %r" % field.text)
    field.set_text("0")
    fmt.find(role="push button", name="OK").click()
    fmt.wait_gone()
    fmt, boxes = open_options(p)
    fields = [fmt.find(role="spin button", name="Field#: %d" % n).text for n in range(1, 5)]
    check(fields == ["2", "4", "0", "1"], "field 0 kept for the third column: %r" % fields)
    fmt.find(role="push button", name="Cancel").click()
    fmt.wait_gone()
