#!/usr/bin/python3
# A jam on the simulated line: slot 2 detects jams and the slots after it move on the
# controller's sensor 2, so the piece in slot 2 is still there at the third cycle of
# sensor 1. The engine raises the E-stop output and opens "Jam Recovery:" with the two
# pieces it took off the line, clear of the run screen's banner, which names the jam and
# its slot for as long as the output is up, not a bare "E-STOP". The operator begins the recovery (the blinking banner;
# the output is released so the line can run), removes the first piece (its question,
# Yes), and the line, running again on sensor 2, takes the other piece back: the list is
# empty and the dialog closes. The removed piece is in the run log as cleared, and new
# pieces go on entering the line.
import re

from ctrlline import CtrlLine
from runscreenline import cell
from zvscenario import check

SLOTS = ["Shift Sensor=1", "Shift Sensor=1\nDetect Jams=1", "Shift Sensor=2", "Shift Sensor=2",
         "Shift Sensor=2\nRemove Sensor=2"]

line = CtrlLine("127.0.43.41", SLOTS, system="Allow Jam Recovery=1\n")
with line.program() as p:
    line.set_up(p)
    raised = line.frames(4, 0)
    for _ in range(3):
        line.controller.send("sensor 1")
    dialog = p.window(role="dialog", name="Jam Recovery:")
    p.wait(lambda: line.frames(4, 0) > raised, "the E-stop output raised")
    table = dialog.find(role="table", name="Jammed Pieces")
    table.wait(lambda t: [row[0] for row in t.rows()] == ["1", "2"], "the two jammed pieces, newest first")
    check(table.headers()[0].strip() == "Slot", "the slot column: %r" % table.headers())
    check(dialog.exists(role="push button", name="Clear All Pieces and Resume"), "the OK button")
    p.main.find(role="page tab", name="Run").click()
    banner = p.main.find(name=re.compile(r"^E-STOP"), showing=True)
    banner.wait(lambda n: n.name == "E-STOP: Piece Jam detected at Slot 2 (slot 2)",
                lambda: "the jam on the banner: %r" % banner.name)

    def clear_of_banner():
        bx, by, bw, bh = banner.extents
        dx, dy, dw, dh = dialog.extents
        return dx >= bx + bw or bx >= dx + dw or dy >= by + bh or by >= dy + dh
    p.wait(clear_of_banner, lambda: "the dialog %r clear of the banner %r" % (dialog.extents, banner.extents))
    p.screenshot("jam-estop-banner", p.main)

    # Begin: the banner blinks over the list, the E-stop output goes off.
    released = line.frames(4, 1)
    begin = dialog.find(role="push button", name="Begin Jam Recovery")
    begin.click()
    dialog.find(name="Jam Recovery In Progress", showing=True)
    begin.wait(lambda b: not b.enabled, "Begin greyed once the recovery runs")
    p.wait(lambda: line.frames(4, 1) > released, "the E-stop output released for the recovery")
    p.screenshot("scenario-jam-recovery", dialog)

    # The operator takes the first piece off the line: its row, Clear Selected, Yes.
    cell(table, 0, 0).mouse_click()
    dialog.find(role="push button", name="Clear Selected Pieces").click()
    question = p.window(role="alert", name=re.compile("Remove Pieces"))
    check(question.exists(role="label", name="Remove the 1 selected piece(s)?"), "the question: %s" % question.dump())
    question.find(role="push button", name="Yes").click()
    table.wait(lambda t: [row[0] for row in t.rows()] == ["2"], "one piece left on the list")
    p.wait(lambda: any("Software Clear-Selected" in l for l in line.pieces_logged(p)), "the removed piece logged")

    # The line runs: the slots after the jam take the last piece back; the dialog ends.
    line.controller.send("sensor 2")
    dialog.wait_gone()
    trace_before = line.trace(p).count("New Piece inserted in slot 1")
    line.controller.send("sensor 1")
    p.wait(lambda: line.trace(p).count("New Piece inserted in slot 1") > trace_before, "a new piece entering the line")
    check(not p.exists(role="dialog", name="Jam Recovery:"), "no second jam")
