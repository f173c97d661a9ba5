#!/usr/bin/python3
# File > Data File Options with the Variable type: the operator deletes the preset fields
# (OK is then refused: a variable file needs a field), defines three fields by start and
# length in the Add / Modify Field Definition dialog, and loads a file of fixed-width
# records: the pane cuts each record at those positions.
import re

from zvscenario import Program, check

FIXED = "A0001Ann       Oslo\r\nB0002Bob       Rome\r\nC0003Cid       Bonn\r\n"


def answer_box(p, text):
    box = p.window(role="alert", name="Zentrova")
    check(box.exists(role="label", name=text), "a message %r:\n%s" % (text, box.dump()))
    box.find(role="push button", name="OK").click()
    box.wait_gone()


def add_field(p, fmt, field, start, length):
    fmt.find(role="push button", name="Add / Modify...").click()
    dialog = p.window(role="dialog", name="Add / Modify Field Definition")
    dialog.find(role="combo box", label="Field:").focus()
    p.key("Home")
    for _ in range(field - 1):
        p.key("Down")
    dialog.find(role="spin button", label="Start position:").set_text(str(start))
    dialog.find(role="spin button", label="Length:").set_text(str(length))
    p.screenshot("data-file-variable-field", dialog)
    dialog.find(role="push button", name="OK").click()
    dialog.wait_gone()


with Program(job="mailing.cjb", copy=["mailing.csv"], args=["mailing.cjb"], files={"fixed.txt": FIXED}) as p:
    p.main.find(role="page tab", name="Data").click()
    table = p.main.find(role="table", name="Data")
    table.wait(lambda n: n.row_count() == 6, "the job's records")

    p.menu("File", "Data File Options...")
    fmt = p.window(role="dialog", name="File Format Detail")
    fmt.find(role="combo box", name="CSV").focus()
    p.key("End")
    fmt.find(role="combo box", name="Variable")
    fields = fmt.find(role="tree", name="Fields")
    fields.wait(lambda n: n.row_count() > 0, "the Variable type's preset fields")
    # Without a field the layout is refused.
    while fields.row_count() > 0:
        count = fields.row_count()
        fields.find(role="table cell", name="Field %d" % count).mouse_click()
        fmt.find(role="push button", name="Delete").click()
        fields.wait(lambda n: n.row_count() == count - 1, "field %d deleted" % count)
    fmt.find(role="push button", name="OK").click()
    answer_box(p, "When using a Variable File, at least one field must be defined.\n\nPlease define the fields.")

    add_field(p, fmt, 1, 1, 5)
    add_field(p, fmt, 2, 6, 10)
    add_field(p, fmt, 3, 16, 4)
    fields.wait(lambda n: n.row_count() == 3, "three fields listed")
    p.screenshot("data-file-variable", fmt)
    fmt.find(role="push button", name="OK").click()
    fmt.wait_gone()

    p.menu("File", "Open Data File...")
    dialog = p.window(role="dialog", name="Open Data File")
    dialog.find(role="text", name="File name:").set_text(p.path("fixed.txt"))
    dialog.find(role="push button", name="Open").click()
    dialog.wait_gone()
    answer_box(p, "The current Data-File has 3 records.  This job (mailing) was already run with a Data-File "
                  "having 6 records!\nThe duplicate checking and missed record logs may be invalid.")
    table.wait(lambda n: [[c.strip() for c in r[:3]] for r in n.rows()] ==
               [["A0001", "Ann", "Oslo"], ["B0002", "Bob", "Rome"], ["C0003", "Cid", "Bonn"]],
               lambda: "the records cut at the fields' positions: %r" % table.rows())
    p.menu("File", "Exit")
    box = p.window(role="alert", name="Zentrova")
    box.find(role="push button", name="No").click()
    check(p.wait_exit() == 0, "the program ends with status 0")
