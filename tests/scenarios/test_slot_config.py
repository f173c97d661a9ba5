#!/usr/bin/python3
# Ctrl+Alt+4 opens "Configure Slot:" (a second press brings the same one back). Slot 2's
# diverter fires at sensor 5, which the line never reports: sensor 3 from the simulated
# controller does nothing. The operator moves slot 2's divert trigger to sensor 3 (a
# negative number is refused first with its message); OK writes the slot to Settings.ini,
# which keeps the rest of the file, and now sensor 3 works the diverter: its output goes
# off for a read piece in slot 2 and on for a misread one. SIGTERM with
# the dialog open again ends the program normally without writing what it holds.
import re

from ctrlline import CtrlLine
from zvscenario import check

IOSETUP = "[Diverter 1]\nid=301\ncontroller=1\noutput=6\npolarity=0\n"
SLOTS = ["Shift Sensor=1", "Shift Sensor=1\nDiverter Id=301\nDivert Sensor=5", "Shift Sensor=1",
         "Shift Sensor=1\nRemove Sensor=1"]

line = CtrlLine("127.0.43.61", SLOTS, iosetup=IOSETUP)
with line.program() as p:
    line.set_up(p)
    # Sensor 3 is not slot 2's trigger yet: the diverter does nothing (the shift after
    # it shows that the engine has handled it).
    frames = line.frames(6, 0) + line.frames(6, 1)
    line.controller.send("sensor 3")
    line.shift(p)
    check(line.frames(6, 0) + line.frames(6, 1) == frames, "no diverter command at sensor 3 before the change")

    p.main.activate()
    p.key("ctrl+alt+4")
    dialog = p.window(role="dialog", name="Configure Slot:")
    slots = dialog.find(role="list", name="Slots")
    check(slots.items() == ["Slot 1", "Slot 2", "Slot 3", "Slot 4"], "a line per slot: %r" % slots.items())
    slots.find(name="Slot 2").mouse_click()
    name = dialog.find(role="text", name="Slot Name:")
    name.wait(lambda n: n.text == "Slot 2", "slot 2 loaded")
    divert = dialog.find(role="text", name="Divert Sensor Num:")
    check(divert.text == "5", "slot 2 diverts at sensor 5: %r" % divert.text)

    # A refused value: its message, and the slot stays chosen.
    divert.set_text("-3", wait=False)
    slots.find(name="Slot 3").mouse_click()
    refusal = p.window(role="alert")
    check(refusal.exists(role="label", name="Please enter a positive integer."), "the refusal: %s" % refusal.dump())
    refusal.find(role="push button", name="OK").click()
    refusal.wait_gone()
    check(name.text == "Slot 2", "still on slot 2")
    slots.find(name="Slot 2").wait(lambda n: n.selected, "slot 2 chosen in the list again")
    check(not slots.find(name="Slot 3").selected, "slot 3 not chosen")

    divert.set_text("3")
    # The same keys again bring the open dialog back, not a second one.
    p.main.activate()
    p.key("ctrl+alt+4")
    p.wait(lambda: len([w for w in p.windows() if w.name == "Configure Slot:"]) == 1, "one slot configuration")
    dialog.activate()
    p.screenshot("scenario-slot-config", dialog)
    dialog.find(role="push button", name="OK").click()
    dialog.wait_gone()
    p.wait(lambda: re.search(r"\[Slot 2\][^\[]*Divert Sensor=3", p.read("Settings.ini")),
           lambda: "slot 2's new trigger saved:\n%s" % p.read("Settings.ini"))
    check("TCP/IP Address=127.0.43.61" in p.read("Settings.ini"), "the rest of the file kept")

    # Sensor 3 is slot 2's trigger now: the diverter follows the piece there. A clear
    # of the line left it diverting; a read piece in slot 2 turns its output off, a
    # misread one on again.
    line.read(p, "M001")
    line.shift(p)
    released = line.frames(6, 1)
    line.controller.send("sensor 3")
    p.wait(lambda: line.frames(6, 1) > released, "the diverter's output off at sensor 3 for the read piece")
    line.read(p, "NOREAD")
    line.shift(p)
    fired = line.frames(6, 0)
    line.controller.send("sensor 3")
    p.wait(lambda: line.frames(6, 0) > fired, "the diverter's output on at sensor 3 for the misread piece")

    # Open again with an edit not applied: SIGTERM leaves the file as OK wrote it.
    p.main.activate()
    p.key("ctrl+alt+4")
    dialog = p.window(role="dialog", name="Configure Slot:")
    dialog.find(role="text", name="Slot Name:").set_text("Never Saved")
    status = p.terminate()
    check(status == 0, "the program ended normally: %r\n%s" % (status, p.stderr))
    after = p.read("Settings.ini")
    check("Never Saved" not in after and re.search(r"\[Slot 2\][^\[]*Divert Sensor=3", after),
          "Settings.ini as OK wrote it:\n%s" % after)
