#!/usr/bin/python3
# The slot display on a simulated line: the drawing above the run screen's grid shows the
# six slots, the printer at slot 3 and a diverter at slot 4 (which acts on failed pieces at
# slot 4). Selecting a slot in the drawing selects its grid row, and a row selected in the
# grid shows in the drawing; the status bar describes the element under the pointer. A
# double-click on a slot opens "Slot" with its number, on the printer "Printer" with what
# the engine knows of it, on the controller "Controller" with its link and, pinged, its
# versions. With the diverter enabled, misread
# pieces are diverted at slot 4 (the controller is told to open the gate); the operator
# double-clicks the diverter, clears "Diverter Enabled" and presses OK: the job is marked
# modified, the next misread pieces pass the diverter (no output to open the gate) and are
# logged at the done slot, and Ctrl+S writes the diverter's flag into the job. SIGTERM with
# the diverter's dialog open ends the program cleanly.
import re

from readerline import line_settings
from runscreenline import IOSETUP, RunScreenLine, cell, double_click
from zvscenario import Atspi, check

# Diverter 301 on output 2 of controller 1; an unread piece reaching it stops nothing.
DIVERTER = """[Diverter 1]
controller=1
id=301
output=2
polarity=0
Estop limbos=0
"""
# Polarity 0: the gate opens with level 0 and closes with level 1.
OPEN, CLOSE = r"^received 1012 2 0\b", r"^received 1012 2 1\b"

CONTROLLER, PRINTER = "127.0.42.21", "127.0.42.22"
line = RunScreenLine(CONTROLLER, PRINTER)
line.files["Settings.ini"] = line_settings(CONTROLLER, 6, {
    3: "Printer Display Id=401\n",
    4: "Diverter Id=301\nDiverter Display Id=301\nDivert Sensor=1\n"})
line.files["IoSetup.ini"] = IOSETUP % {"printer": PRINTER, "port": line.port} + DIVERTER


def frames(pattern):
    return [l for l in line.controller.lines() if re.match(pattern, l)]


def shown_values(dialog, labels):
    """The dialog's values by their labels."""
    return {label: dialog.find(role="label", label=label).name for label in labels}


def shows_values(p, dialog, expected, what):
    """Until the dialog shows the values (by their labels): the program fills some of them
    from what its devices tell it."""
    p.wait(lambda: shown_values(dialog, expected) == expected,
           lambda: "%s: %r" % (what, shown_values(dialog, expected)))


def diverted(p):
    return [l for l in line.pieces_logged(p) if "Diverter 1 Removed" in l]


with line.program() as p:
    grid = line.start(p)
    drawing = p.main.find(role="list", name="Slot Display")
    items = drawing.items()
    check(["Slot %d" % n for n in range(1, 7)] == [i for i in items if i.startswith("Slot ")],
          "a slot per slot in the drawing: %r" % items)
    for name in ("Printer", "Diverter", "Controller 1"):
        check(name in items, "%s in the drawing: %r" % (name, items))

    # The drawing's selection and the grid's follow each other.
    drawing.find(role="list item", name="Slot 2").mouse_click()
    p.wait(lambda: cell(grid, 1, 0).selected, "row 2 selected in the grid")
    check(not cell(grid, 0, 0).selected and not cell(grid, 2, 0).selected, "only row 2 selected")
    check(drawing.find(role="list item", name="Slot 2").selected, "slot 2 selected in the drawing")
    cell(grid, 4, 0).mouse_click()
    drawing.find(role="list item", name="Slot 5").wait(lambda n: n.selected, "slot 5 selected in the drawing")
    drawing.find(role="list item", name="Slot 2").wait(lambda n: not n.selected, "slot 2 no longer selected")

    # The pointer over a slot: the status bar describes it.
    slot = drawing.find(role="list item", name="Slot 3")
    check(slot.description == "Slot: Slot 3,   Piece: None", "the slot's status text: %r" % slot.description)
    x, y, w, h = slot.extents
    Atspi.generate_mouse_event(x + w // 2, y + h // 2, "abs")
    bar = p.main.find(role="status bar")
    bar.wait(lambda n: n.description == "Slot: Slot 3,   Piece: None", "the slot's status text in the status bar")
    x, y, w, h = drawing.find(role="list item", name="Diverter").extents
    Atspi.generate_mouse_event(x + w // 2, y + h // 2, "abs")
    bar.wait(lambda n: n.description == "Diverter", "the diverter's status text in the status bar")

    # A slot's and the printer's dialogs.
    double_click(drawing.find(role="list item", name="Slot 3"))
    dialog = p.window(role="dialog", name="Slot")
    check(dialog.find(role="label", label="Slot:").name == "3", "the slot's number:\n" + dialog.dump())
    dialog.find(role="push button", name="OK").click()
    dialog.wait_gone()
    double_click(drawing.find(role="list item", name="Printer"))
    dialog = p.window(role="dialog", name="Printer")
    shows_values(p, dialog, {"Printer Id:": "401", "IP Address:": "127.0.42.22", "Printer Online:": "YES",
                             "In print mode:": "NO", "Max Print Que Len:": "OFF", "Interface mode:": "Data-Mode"},
                 "the printer's values")
    check(dialog.find(role="check box", name="Printer Enabled").checked, "the printer enabled")
    p.screenshot("slot-display-printer-dialog", dialog)
    dialog.find(role="push button", name="Cancel").click()
    dialog.wait_gone()

    # The controller's information dialog, pinged for its versions.
    double_click(drawing.find(role="list item", name="Controller 1"))
    dialog = p.window(role="dialog", name="Controller")
    shows_values(p, dialog, {"Controller Num:": "1", "Interface Method:": "Ethernet (Tcp/Ip)",
                             "Interface Parameters:": CONTROLLER, "Connected:": "YES"}, "the controller's values")
    dialog.find(role="push button", name="Ping Now").click()
    firmware = dialog.find(role="label", label="Firmware Version:")
    firmware.wait(lambda n: n.name not in ("", "-", "???"), "the controller's firmware version after the ping")
    p.screenshot("slot-display-controller-dialog", dialog)
    dialog.find(role="push button", name="OK").click()
    dialog.wait_gone()

    # Misread pieces reach the diverter: it opens for them and they leave the line there.
    for _ in range(4):
        line.shift(p)
        line.read(p, "NOREAD")
    p.wait(lambda: diverted(p), "a misread piece diverted at slot 4")
    p.wait(lambda: frames(OPEN), lambda: "the controller told to open the gate: %r" % line.controller.lines()[-20:])
    p.screenshot("slot-display-mid-run", drawing)

    # The operator switches the diverter off in its dialog.
    double_click(drawing.find(role="list item", name="Diverter"))
    dialog = p.window(role="dialog", name="Diverter")
    shows_values(p, dialog, {"Diverter Id:": "301", "Controller Num:": "1", "Output Num:": "2", "Polarity:": "0"},
                 "the diverter's values")
    enabled = dialog.find(role="check box", name="Diverter Enabled")
    check(enabled.checked, "the diverter enabled before")
    enabled.click()
    enabled.wait(lambda n: not n.checked, "the box cleared")
    p.screenshot("slot-display-diverter-dialog", dialog)
    closed = len(frames(CLOSE))
    opened = len(frames(OPEN))
    dialog.find(role="push button", name="OK").click()
    dialog.wait_gone()
    p.wait(lambda: p.main.name == "*line.cjb - Zentrova", "the job marked modified")
    # Switched off, the diverter is driven closed once and then left alone.
    p.wait(lambda: len(frames(CLOSE)) > closed, "the gate closed when the diverter was switched off")
    opened = len(frames(OPEN))
    removed = len(diverted(p))
    logged = len(line.pieces_logged(p))
    for _ in range(4):
        line.shift(p)
        line.read(p, "NOREAD")
    p.wait(lambda: len(line.pieces_logged(p)) >= logged + 2, "misread pieces logged past the diverter")
    check(len(frames(OPEN)) == opened, "no output opened the switched-off diverter: %r" % line.controller.lines()[-30:])
    check(len(diverted(p)) == removed, "no piece diverted: %r" % line.pieces_logged(p)[-4:])
    check(drawing.find(role="list item", name="Diverter").showing, "the switched-off diverter still drawn")

    # Saved with the job.
    p.main.activate()
    p.key("ctrl+s")
    p.wait(lambda: p.main.name == "line.cjb - Zentrova", "the job saved")
    job = p.read("line.cjb")
    check(re.search(r"\[Device\.Diverter\.1\]\r?\nId=301\r?\nEnabled=0\r?\n", job), "the diverter's flag in the job:\n" + job)

    # SIGTERM with the diverter's dialog open: the program ends cleanly, nothing applied.
    double_click(drawing.find(role="list item", name="Diverter"))
    dialog = p.window(role="dialog", name="Diverter")
    dialog.find(role="check box", name="Diverter Enabled").click()
    check(p.terminate() == 0, "SIGTERM with the Diverter dialog open ends with status 0:\n" + p.stderr[-2000:])
    check(re.search(r"\[Device\.Diverter\.1\]\r?\nId=301\r?\nEnabled=0\r?\n", p.read("line.cjb")), "the job as saved")
