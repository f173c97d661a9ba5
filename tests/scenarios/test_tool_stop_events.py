#!/usr/bin/python3
# A piece stops the line: the external code reader misreads the piece that entered on the
# simulated controller's shift sensor, and the key tool's misread stop count of 1 makes
# the engine raise its E-stop output and open "Tool Stop Event(s) Occurred:". The operator
# reads the event, ticks its box and presses OK: the output is released, and the next
# misread of that tool no longer stops the line (the ignore is registered). The pieces are
# in the run log when they leave the line. (Editing the stopped piece waits for the run
# screen, which opens Edit Piece.)
import re

from toolstopline import StopLine
from zvscenario import check

line = StopLine("127.0.35.21")
with line.program() as p:
    line.linked(p)
    released_at_start = len(line.output_frames(1))

    line.shift(p)
    line.read(p, "NOREAD")
    dialog = p.window(role="dialog", name="Tool Stop Event(s) Occurred:")
    table = dialog.find(role="table", name="Tool Stop Events")
    check(table.headers() == ["*", "Tools", "Reason", "Details"], "the columns: %r" % table.headers())
    check(table.rows() == [["Ignore repeating errors", "Reader", "Misread", "Reader"]],
          "one misread of the reader, its check box named: %r" % table.rows())
    check(dialog.exists(role="label", name=re.compile(r"^\s*\* = Check box to ignore all repeating errors")),
          "the help text")
    line.controller.wait_line(r"^received 1012 4 0\b", "the E-stop output to be raised")

    # The operator ticks the event and presses OK: the output goes off again.
    box = table.find(role="table cell", name="Ignore repeating errors")
    check(not box.checked, "the box starts clear")
    box.mouse_click()
    box.wait(lambda n: n.checked, "the box to be ticked")
    p.screenshot("scenario-tool-stop-events", dialog)
    dialog.find(role="push button", name="OK").click()
    dialog.wait_gone()
    p.wait(lambda: len(line.output_frames(1)) > released_at_start, "the E-stop output to be released")

    # The next misread of the reader is ignored: no stop, no dialog.
    line.shift(p)
    line.read(p, "NOREAD")
    for _ in range(3):
        line.shift(p)
    check(not p.exists(role="dialog", name="Tool Stop Event(s) Occurred:"), "no second stop")
    check(len(line.output_frames(0)) == 1, "the E-stop output raised once: %r" % line.output_frames(0))

    def pieces():
        text = p.read("line.log") if p.exists_file("line.log") else ""
        return [entry for entry in text.splitlines() if "\tPIECE " in entry]
    p.wait(lambda: len(pieces()) >= 2, lambda: "the two read pieces logged when they left the line: %r" % pieces())
