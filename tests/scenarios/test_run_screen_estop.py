#!/usr/bin/python3
# The run screen in an E-stop: a misread stops the line (the key tool's misread stop count
# is 1), and while the operator has the tool stop events in front of him the run screen
# shows the red E-stop banner with the stop's reason and its E-Stop lamp on; OK releases
# the E-stop output, and banner and lamp go. The operator then corrects the misread piece
# with a double click on its row ("Edit Piece:"): a double click on the key tool's result
# opens its editor, a text "Result" below the list "Edit Piece", focused, holding
# "MISREAD"; a key set through the editor's editable text and Escape leave the misread, a
# key typed and Enter store it in the list, and Enter again closes the dialog with OK: the
# row shows the key typed and that record's columns. Clear All empties every slot after its question, and the pieces on
# the line are in the run log as cleared by the software.
import re

from runscreenline import RunScreenLine, cell, double_click, first_column
from zvscenario import check

BANNER = re.compile(r"^E-STOP")

line = RunScreenLine("127.0.39.31", "127.0.39.32", stop=True)
with line.program() as p:
    grid = line.start(p)
    lamp = p.main.find(name="E-Stop", showing=True)
    check(lamp.description == "Off", "the E-Stop lamp off on a running line")
    check(not p.main.exists(name=BANNER), "no banner on a running line")

    line.shift(p)
    line.read(p, "M001")
    line.shift(p)
    line.read(p, "NOREAD")
    events = p.window(role="dialog", name="Tool Stop Event(s) Occurred:")
    line.controller.wait_line(r"^received 1012 4 0\b", "the E-stop output to be raised")
    banner = p.main.find(name=BANNER)
    banner.wait(lambda n: "1 tools have errors" in n.name, lambda: "the stop's reason on the banner: %r" % banner.name)
    lamp.wait(lambda n: n.description == "On", "the E-Stop lamp on")
    grid.wait(lambda g: first_column(g)[:2] == ["MISREAD", "M001"], "the stopped pieces in the grid")
    p.screenshot("run-screen-estop", p.main)

    def releases():
        return sum(bool(re.match(r"received 1012 4 1\b", l)) for l in line.controller.lines())
    released = releases()
    events.find(role="push button", name="OK").click()
    events.wait_gone()
    p.wait(lambda: releases() > released, "the E-stop output released")
    p.wait(lambda: not p.main.exists(name=BANNER), "the banner to go")
    lamp.wait(lambda n: n.description == "Off", "the E-Stop lamp off again")

    # The operator corrects the misread: a double click on its row opens Edit Piece, a
    # double click on the key tool's result opens its editor with the text selected, a
    # text named by the column below the list. Escape drops what it holds, Enter stores
    # it, and Enter again closes the dialog with OK.
    double_click(cell(grid, 0, 0))
    edit = p.window(role="dialog", name="Edit Piece:")
    tools = edit.find(role="table", name="Edit Piece")
    check(tools.rows()[0][1] == "MISREAD", "the key tool's misread: %r" % tools.rows())
    edit.activate()

    def open_editor():
        double_click(cell(tools, 0, 1))
        return edit.cell_editor("Result", "Edit Piece")

    editor = open_editor()
    check(editor.text == "MISREAD", "the editor holds the result: %r" % editor.text)
    editor.set_text("M002")
    p.key("Escape")
    editor.wait_gone()
    check(tools.rows()[0][1] == "MISREAD", "Escape leaves the misread: %r" % tools.rows())
    check(edit.showing, "Escape leaves the dialog open")

    editor = open_editor()
    p.type("M003")
    editor.wait(lambda n: n.text == "M003", "the typed key in the editor")
    p.screenshot("run-screen-edit-piece-editor", edit)
    p.key("Return")
    editor.wait_gone()
    tools.wait(lambda t: t.rows()[0][1] == "M003", "the edit stored in the list")
    check(not edit.exists(role="text", name="Result"), "no editor on the bus once the edit is stored")
    p.key("Return")
    edit.wait_gone()
    grid.wait(lambda g: g.rows()[0][:3] == ["M003", "Name 3", "Town 3"], "the corrected piece with its record")

    # Clear All: the question, then every slot empty; the pieces logged as cleared.
    p.main.find(role="push button", name="Clear All").click()
    question = p.window(role="alert")
    check(question.exists(role="label", name="Remove ALL records?"), "the question: %s" % question.dump())
    question.find(role="push button", name="Yes").click()
    grid.wait(lambda g: first_column(g) == ["<Empty>"] * 6, "every slot empty")
    p.wait(lambda: sum("Software Cleared" in l for l in line.pieces_logged(p)) == 2,
           "the two pieces in the run log as cleared")
    logged = line.pieces_logged(p)
    check(any("M003" in l and "Software Cleared" in l for l in logged), "the corrected piece logged with its key: %r" % logged)
