#!/usr/bin/python3
# Two commands of the operator's that clear a running line without a question: a data
# column renamed in File > Data File Options and File > Save As under a new name (the job
# bound again gives its cameras their slots, and the clear follows). Each time the pieces
# read on the line go to the run log as cleared by the software, and the Log window says
# in one line which command cleared the line.
from readerline import reader_job
from runscreenline import DATA_FILE, RunScreenLine, first_column
from zvscenario import check

RENAMED = "The line was cleared because a data column was renamed"
SAVED_AS = "The line was cleared because the job was saved under a new name"

line = RunScreenLine("127.0.179.61", "127.0.179.62")
# Every column shows a field: the dialog takes only field numbers from 1.
line.files["line.cjb"] = reader_job(line.reader, "Key", 0, DATA_FILE.replace("FieldNum.3=0", "FieldNum.3=1")
                                    .replace("FieldNum.4=0", "FieldNum.4=1"))


def clears(p):
    log = p.main.find(role="list", name="Log", showing=False)
    return [l for l in log.items() if l.startswith("The line was cleared")]


def cleared_keys(p, log):
    """The keys of the pieces that run log holds as cleared by the software."""
    text = p.read(log) if p.exists_file(log) else ""
    return sorted(l.split("\t")[3] for l in text.splitlines() if "\tPIECE " in l and "\tSoftware Cleared\t" in l)


def through_dialog(p, command, title, field, text, button):
    """The File menu's command: its dialog's text field set to the text, then the button."""
    p.menu("File", command)
    dialog = p.window(role="dialog", name=title)
    dialog.find(role="text", name=field).set_text(text)
    dialog.find(role="push button", name=button).click()
    dialog.wait_gone()


def two_pieces_read(p, grid, keys):
    for key in keys:
        line.shift(p)
        line.read(p, key)
    grid.wait(lambda g: first_column(g)[:2] == keys[::-1], "the pieces %s on the line" % ", ".join(keys))


with line.program() as p:
    grid = line.start(p)
    check(clears(p) == [], "no clear told at the start: %r" % clears(p))

    two_pieces_read(p, grid, ["M001", "M002"])
    through_dialog(p, "Data File Options...", "File Format Detail", "Field Name: 1", "Addressee", "OK")
    p.wait(lambda: clears(p) == [RENAMED], "the Log window's line for the renamed column: %r" % clears(p))
    grid.wait(lambda g: first_column(g) == ["<Empty>"] * 6, "the line cleared: %r" % grid.rows())
    p.wait(lambda: cleared_keys(p, "line.log") == ["M001", "M002"],
           "the pieces in the run log as cleared: %r" % cleared_keys(p, "line.log"))
    grid.wait(lambda g: [h.strip() for h in g.headers()][1] == "Addressee", lambda: "the renamed column: %r" % grid.headers())

    two_pieces_read(p, grid, ["M003", "M004"])
    through_dialog(p, "Save As...", "Save As", "File name:", "line2", "Save")
    p.wait(lambda: p.main.name == "line2.cjb - Zentrova", "the new name in the title")
    p.wait(lambda: clears(p) == [RENAMED, SAVED_AS], "the Log window's line for the save: %r" % clears(p))
    grid.wait(lambda g: first_column(g) == ["<Empty>"] * 6, "the line cleared: %r" % grid.rows())
    # The job's logs follow its new name: the clear comes after the rebinding.
    p.wait(lambda: cleared_keys(p, "line2.log") == ["M003", "M004"],
           "the pieces in the new name's run log as cleared: %r" % cleared_keys(p, "line2.log"))
    check(cleared_keys(p, "line.log") == ["M001", "M002"], "the old run log as it was: %r" % cleared_keys(p, "line.log"))
    p.main.find(role="page tab", name="Log").click()
    p.screenshot("line-clear-causes-log", p.main.find(role="list", name="Log"))
