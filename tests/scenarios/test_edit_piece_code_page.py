#!/usr/bin/python3
# Edit Piece on a line whose data file is in code page 1252, where the euro sign is the
# byte 0x80. The reader reads the key "L€3" off a piece (its bytes); Edit Piece shows that
# read as "L€3", as the run grid does, not as an invisible control. The operator corrects
# it to "L€2" through the editor's editable text: the piece finds that record, and once it
# leaves the line the run log and the success log hold the key as the data file's bytes
# ("L", 0x80, "2"), as they hold a reader's read.
import os

from ctrlline import CtrlLine
from readerline import reader_job
from runscreenline import cell, data_file, double_click
from zvscenario import check

DATA = (b"Key,Name,Town\r\n"
        b"L\x801,Name 1,Town 1\r\n"
        b"L\x802,Name 2,Caf\xe9 \x80\r\n"
        b"L\x803,Name 3,Town 3\r\n")
# Three slots: done at 2, removed at 3; no printer.
SLOTS = ["Shift Sensor=1", "Shift Sensor=1\nDone Sensor=1", "Shift Sensor=1\nRemove Sensor=1"]


def read_bytes(line, p, data):
    """The reader sends the bytes as its read of the piece before it."""
    reads = line.trace(p).count("Processing Cam1 read")
    os.write(line.master, data + b"\r\n")
    p.wait(lambda: line.trace(p).count("Processing Cam1 read") > reads, "the read to reach the engine")


def logged_lines(p, name):
    return [l for l in p.read_bytes(name).split(b"\n") if b"L\x80" in l] if p.exists_file(name) else []


line = CtrlLine("127.0.38.11", SLOTS)
line.files["line.cjb"] = reader_job(line.reader, "Key", 0, data_file(["Name", "Town", "", ""]))
line.files["mailing.csv"] = DATA
with line.program() as p:
    line.set_up(p)
    p.main.find(role="page tab", name="Run").click()
    grid = p.main.find(role="table", name="Slots")
    grid.wait(lambda g: g.row_count() == 3, "a row per slot")

    line.shift(p)
    read_bytes(line, p, b"L\x803")
    grid.wait(lambda g: g.rows()[0][:3] == ["L\u20ac3", "Name 3", "Town 3"], "the read piece with its record: %r" % grid.rows())

    double_click(cell(grid, 0, 0))
    edit = p.window(role="dialog", name="Edit Piece:")
    tools = edit.find(role="table", name="Edit Piece")
    check(tools.rows()[0][1] == "L\u20ac3", "the read shown as the data file's characters: %r" % tools.rows())
    edit.activate()
    double_click(cell(tools, 0, 1))
    editor = edit.cell_editor("Result", "Edit Piece")
    check(editor.text == "L\u20ac3", "the editor holds the read as shown: %r" % editor.text)
    editor.set_text("L\u20ac2")
    p.key("Return")
    editor.wait_gone()
    tools.wait(lambda t: t.rows()[0][1] == "L\u20ac2", "the corrected read in the list")
    p.screenshot("edit-piece-code-page", edit)
    p.key("Return")
    edit.wait_gone()
    grid.wait(lambda g: g.rows()[0][:3] == ["L\u20ac2", "Name 2", "Caf\u00e9 \u20ac"],
              "the corrected piece with its record: %r" % grid.rows())

    # The piece leaves the line: logged good, its key as the file's bytes.
    line.shift(p)
    line.shift(p)
    p.wait(lambda: logged_lines(p, "line.oks") and any(b"\tPIECE OK\t" in l for l in logged_lines(p, "line.log")),
           "the piece in the success log and the run log")
    run = [l for l in logged_lines(p, "line.log") if b"\tPIECE OK\t" in l]
    check(len(run) == 1 and b"\tL\x802\t" in run[0] and b"\tName 2\tCaf\xe9 \x80\t" in run[0],
          "the run log's line with the file's bytes: %r" % run)
    check(b"L*2" not in p.read_bytes("line.log"), "no key written as L*2")
    success = logged_lines(p, "line.oks")
    check(len(success) == 1 and b"\tL\x802\t" in success[0] and b"\tName 2\tCaf\xe9 \x80" in success[0],
          "the success log's line with the file's bytes: %r" % success)
    check(p.terminate() == 0, "the program ends with status 0")
