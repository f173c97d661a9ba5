#!/usr/bin/python3
# Camera > Properties... on a line with an external code reader at slot 1: the reader moved
# to slot 3 and back to slot 1 (Apply each time, no piece run). Each move clears the line;
# the first clear puts two empty pieces before the reader, which the second clear drops: no
# piece reaches the run log. The Log window says of each clear that it came from the
# moved camera.
from readerline import CONFIG, ReaderLine, line_settings, reader_job
from zvscenario import check

CONTROLLER = "127.0.91.13"
CLEAR_TRACED = "Clearing camReadQ and targetCycleQ"
CLEARED = "The line was cleared because a camera's slot changed: camera 1 (now slot %d)"

line = ReaderLine(CONTROLLER)
line.files = {"Settings.ini": line_settings(CONTROLLER, 6), "line.cjb": reader_job(line.reader, "Key", 0),
              "ZentrovaSettings.cfg": CONFIG}


def pieces_logged(p):
    return [l for l in p.read("line.log").splitlines() if "\tPIECE " in l] if p.exists_file("line.log") else []


def clears(p):
    log = p.main.find(role="list", name="Log", showing=False)
    return [l for l in log.items() if "slot changed" in l]


with line.program() as p:
    line.linked(p)
    p.wait(lambda: p.exists_file("line.log"), "the run log opened with the job")
    # The controller's power-up clears the line twice; the moves below are counted after
    # them, so that neither is taken for a move's clear.
    p.wait(lambda: "Controller Jumpers" in line.trace(p), "the controller's power-up handled")
    p.menu("Camera", "Properties...")
    dialog = p.window(role="dialog", name="External Camera Properties")
    slot = dialog.find(role="spin button", name="Slot*:")
    check(slot.text == "1", "the reader at slot 1: %r" % slot.text)
    for number in (3, 1):
        cleared = line.trace(p).count(CLEAR_TRACED)
        slot.set_text(str(number))
        dialog.find(role="push button", name="Apply").click()
        p.wait(lambda: line.trace(p).count(CLEAR_TRACED) > cleared and CLEARED % number in clears(p),
               "the clear of the move to slot %d" % number)
    p.screenshot("camera-slot-change", dialog)
    dialog.find(role="push button", name="OK").click()
    dialog.wait_gone()

    # A clear traces its end after it has logged the pieces it found.
    check(pieces_logged(p) == [], "no piece in the run log: %r" % pieces_logged(p))
    check(clears(p) == [CLEARED % 3, CLEARED % 1], "the Log window's lines: %r" % clears(p))
    p.main.find(role="page tab", name="Log").click()
    p.screenshot("camera-slot-change-log", p.main.find(role="list", name="Log"))
    # The line is the reader's again: a piece that enters and is read is logged.
    line.shift(p)
    line.read(p, "K1")
    line.shift(p)
    line.shift(p)
    line.shift(p)
    line.shift(p)
    p.wait(lambda: len(pieces_logged(p)) >= 1, "the read piece logged")
    check(pieces_logged(p)[0].split("\t")[3] == "K1", "the read piece first: %r" % pieces_logged(p))
