#!/usr/bin/python3
# File > Data File Options: the operator defines a semicolon-separated layout (the custom
# type, field delimiter typed as its code), loads a file with it and saves the job: the
# pane splits the records at the semicolons and the job file holds the layout.
from mainwindow_common import open_job
from zvscenario import Program, check

SEMI = "S1;Alpha;Köln\r\nS2;Beta;Bonn\r\nS3;Gamma;Ulm\r\n"


def answer_box(p, text, button="OK"):
    box = p.window(role="alert", name="Zentrova")
    check(box.exists(role="label", name=text), "a message %r:\n%s" % (text, box.dump()))
    box.find(role="push button", name=button).click()
    box.wait_gone()


with Program(job="mailing.cjb", copy=["mailing.csv"], files={"semi.txt": SEMI.encode("cp1252")}) as p:
    open_job(p, p.path("mailing.cjb"))
    p.main.find(role="page tab", name="Data").click()
    table = p.main.find(role="table", name="Data")
    table.wait(lambda n: n.row_count() == 6, "the job's records")

    p.menu("File", "Data File Options...")
    fmt = p.window(role="dialog", name="File Format Detail")
    field = fmt.find(role="spin button", name="Field Delimiter:", showing=True)
    check(field.text == "U002c" and not field.enabled, "CSV shows its comma, locked: %r" % field.text)
    # The custom type: a semicolon typed as its code.
    fmt.find(role="combo box", name="CSV").focus()
    p.key("Home")
    fmt.find(role="combo box", name="Custom")
    fmt.find(role="radio button", name="Delimiter:", index=1).wait(lambda n: n.enabled, "the custom type's controls")
    fmt.find(role="radio button", name="End-Of-Record marker").click()
    fmt.find(role="radio button", name="End-of-line marker  (CR/LF)", index=0).click()
    fmt.find(role="radio button", name="End-Of-Line marker").click()
    fmt.find(role="radio button", name="Delimiter:", index=1).click()
    field.set_text("59")
    p.screenshot("data-file-format", fmt)
    fmt.find(role="push button", name="OK").click()
    fmt.wait_gone()

    p.menu("File", "Open Data File...")
    dialog = p.window(role="dialog", name="Open Data File")
    dialog.find(role="text", name="File name:").set_text(p.path("semi.txt"))
    dialog.find(role="push button", name="Open").click()
    dialog.wait_gone()
    answer_box(p, "The current Data-File has 3 records.  This job (mailing) was already run with a Data-File "
                  "having 6 records!\nThe duplicate checking and missed record logs may be invalid.")
    table.wait(lambda n: n.rows() == [["S1", "Alpha", "Köln"], ["S2", "Beta", "Bonn"], ["S3", "Gamma", "Ulm"]],
               lambda: "the records split at the semicolons: %r" % table.rows())

    p.menu("File", "Save")
    p.wait(lambda: "semi.txt" in p.read("mailing.cjb"), "the job saved with its new data file")
    job = p.read("mailing.cjb")
    check("Format.FileType=Custom" in job, "the job's layout is the custom type:\n" + job)
    check("Format.LineDelimiter=x003B" in job, "the job stores the semicolon:\n" + job)
    p.menu("File", "Exit")
    check(p.wait_exit() == 0, "the program ends with status 0")

    # The job opened again reads its file with its own layout (the program starts without
    # it, so that the warning about the file's record count is answered here).
    p.write("ZVSystem.cfg", "".join(line for line in p.read("ZVSystem.cfg").splitlines(True)
                                    if not line.startswith("LastJob=")))
    p.restart()
    open_job(p, p.path("mailing.cjb"))
    answer_box(p, "The current Data-File has 3 records.  This job (mailing) was already run with a Data-File "
                  "having 6 records!\nThe duplicate checking and missed record logs may be invalid.")
    p.main.find(role="page tab", name="Data").click()
    table = p.main.find(role="table", name="Data")
    table.wait(lambda n: n.row_count() == 3 and n.cell(0, 2) == "Köln", "the saved layout at the next start")
    p.menu("File", "Exit")
    check(p.wait_exit() == 0, "the program ends with status 0")
