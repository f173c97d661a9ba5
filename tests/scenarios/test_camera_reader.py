#!/usr/bin/python3
# Camera > Properties... on a line with an external code reader on a pseudo-terminal: its
# dialog refuses a baud rate of 0, moves the reader to another port ("Status:" follows)
# and saves the port settings with the job; the camera double-clicked in the run screen's
# slot display opens the same dialog.
import os

from cameradialogs import choose, value
from mainwindow_common import answer_box
from readerline import CONFIG, ReaderLine, line_settings, reader_job
from runscreenline import double_click
from zvscenario import check

CONTROLLER = "127.0.53.10"

line = ReaderLine(CONTROLLER)
line.files = {"Settings.ini": line_settings(CONTROLLER, 4), "line.cjb": reader_job(line.reader, "Key", 0),
              "ZentrovaSettings.cfg": CONFIG}
other_master, other_slave = os.openpty()
other = os.ttyname(other_slave)
with line.program() as p:
    line.linked(p)
    p.menu("Camera", "Properties...")
    dialog = p.window(role="dialog", name="External Camera Properties")
    dialog.find(role="label", label="Status:").wait(lambda n: n.name == "Open", "the reader's port open")
    check(dialog.find(role="text", name="Com. port:").text == line.reader, "the reader's port shown")
    check(dialog.find(role="combo box", label="Baud rate:").name == "115200", "the baud rate shown")
    p.screenshot("camera-properties-external", dialog)
    # A baud rate of 0 is refused; nothing is applied (the port stays open).
    baud = dialog.find(role="combo box", label="Baud rate:").find(role="text")
    baud.set_text("0")
    dialog.find(role="push button", name="Apply").click()
    answer_box(p, "Please enter an integer between 1 and 99999999.", "OK")
    check(value(dialog, "Status:") == "Open", "the refused rate leaves the port open")
    baud.set_text("115200")
    dialog.find(role="text", name="Com. port:").set_text(os.path.join(p.folder, "no-such-port"))
    dialog.find(role="push button", name="Apply").click()
    dialog.find(role="label", label="Status:").wait(lambda n: n.name == "NOT OPEN", "the missing port not open")
    dialog.find(role="text", name="Com. port:").set_text(other)
    parity = dialog.find(role="combo box", label="Parity:")
    choose(p, parity, "Even", ["None", "Odd", "Even", "Mark", "Space"])
    dialog.find(role="check box", name="Log data").click()
    dialog.find(role="push button", name="Apply").click()
    dialog.find(role="label", label="Status:").wait(lambda n: n.name == "Open", "the other port open")
    dialog.find(role="push button", name="OK").click()
    dialog.wait_gone()
    p.main.activate()
    p.key("ctrl+s")
    p.wait(lambda: "Det.Serial.ComPort=%s" % other in p.read("line.cjb"), "the new port saved with the job")
    job = p.read("line.cjb")
    check("Det.Serial.Parity=2" in job and "Det.Serial.LogRcvs=1" in job, "the port settings in the job:\n%s" % job)

    p.main.find(role="page tab", name="Run").click()
    drawing = p.main.find(role="list", name="Slot Display")
    double_click(drawing.find(role="list item", name="Camera 1"))
    dialog = p.window(role="dialog", name="External Camera Properties")
    check(dialog.find(role="text", name="Com. port:").text == other, "the slot display opens the reader's dialog")
    dialog.find(role="push button", name="Cancel").click()
    dialog.wait_gone()
