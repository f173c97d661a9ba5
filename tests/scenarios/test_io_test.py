#!/usr/bin/python3
# "I/O Test..." of the File menu on a line with the simulated controller and a diverter
# on its output 6: the dialog asks for a ping; "Ping Controller(s)" shows the live
# controller's firmware and logic versions; every button's caption is whole (clear of
# its edges) and the two number lists are labelled; "Query Encoders" says that it asked,
# that no answer came (the simulated controller does not answer by itself), and shows
# the encoders once the controller answers; "Activate Divert" turns the diverter's
# output on and, about a second later, off again; "Activate E-Stop" does the same with
# the E-stop output. SIGTERM in the middle of a divert pulse ends the program normally
# with the diverter's output off.
import re

from PIL import Image

from ctrlline import CtrlLine
from zvscenario import check

IOSETUP = "[Diverter 1]\nid=301\ncontroller=1\noutput=6\npolarity=0\n"

line = CtrlLine("127.0.43.51", ["Shift Sensor=1", "Shift Sensor=1\nDiverter Id=301\nDivert Sensor=1", "Shift Sensor=1"],
                iosetup=IOSETUP)
with line.program() as p:
    line.set_up(p)
    p.menu("File", "I/O Test...")
    dialog = p.window(role="dialog", name="I/O Test:")
    dialog.find(role="label", name="Controller Version: (ping to query)")

    dialog.find(role="push button", name="Ping Controller(s)").click()
    versions = dialog.find(role="label", name=re.compile(r"^1 Controller\. Version: "))
    versions.wait(lambda n: n.name == "1 Controller. Version: 1=100B:4 (cpld=3)", "the controller's versions")

    # Whole captions: the columns just inside each button's edges show only its face (a
    # gradient from top to bottom: one colour along each row).
    picture = Image.open(p.screenshot("io-test-buttons", dialog)).convert("RGB")
    left, top, _, _ = dialog.extents
    for name in ("Activate E-Stop", "Activate Divert", "Trigger Camera", "Ping Controller(s)", "Query Encoders"):
        x, y, w, h = dialog.find(role="push button", name=name).extents
        x, y = x - left, y - top
        for columns in ((x + 2, x + 6), (x + w - 6, x + w - 2)):
            for r in range(y + 4, y + h - 4):
                face = {picture.getpixel((c, r)) for c in range(*columns)}
                check(len(face) == 1, "the caption of %r reaches its edge: %r" % (name, sorted(face)))
    for label, name in (("Diverter:", "Diverter Number"), ("Camera:", "Camera Number")):
        check(dialog.find(role="combo box", label=label).name in ("1", name), "the list labelled %r" % label)

    # Query Encoders: a sign that it asked, then that no answer came; an answer shows.
    def encoder_requests():
        return sum(bool(re.match(r"received 1003\b", l)) for l in line.controller.lines())
    asked = encoder_requests()
    dialog.find(role="push button", name="Query Encoders").click()
    encoders = dialog.find(role="label", name=re.compile(r"^Encoders: "))
    check(encoders.name in ("Encoders: waiting for reply...", "Encoders: No Reply"), "a sign of the query: %r" % encoders.name)
    p.wait(lambda: encoder_requests() > asked, "the controller asked for its encoders")
    encoders.wait(lambda n: n.name == "Encoders: No Reply", "the query unanswered")
    asked = encoder_requests()
    dialog.find(role="push button", name="Query Encoders").click()
    p.wait(lambda: encoder_requests() > asked, "the controller asked again")
    line.controller.send("send 0x1003 0 48213 117 0 6 0xFFFF")
    dialog.find(role="label", name=re.compile(r"^Encoder 1: .*Count=48,213 \(\+48,213\), Ticks-In-Cycle=117\n"
                                               r"Encoder 2: .*Count=6 \(\+6\)$"))

    on, off = line.frames(6, 0), line.frames(6, 1)
    dialog.find(role="push button", name="Activate Divert").click()
    p.wait(lambda: line.frames(6, 0) > on, "the diverter's output on")
    p.wait(lambda: line.frames(6, 1) > off, "the diverter's output off again")
    divert = dialog.find(role="push button", name="Activate Divert")
    divert.wait(lambda b: b.enabled, "Activate Divert usable again")

    on, off = line.frames(4, 0), line.frames(4, 1)
    dialog.find(role="push button", name="Activate E-Stop").click()
    p.wait(lambda: line.frames(4, 0) > on, "the E-stop output on")
    p.wait(lambda: line.frames(4, 1) > off, "the E-stop output off again")
    p.screenshot("scenario-io-test", dialog)
    dialog.find(role="push button", name="Close").click()
    dialog.wait_gone()

    # Again, and SIGTERM while the diverter's output is on: it goes off as the program ends.
    p.menu("File", "I/O Test...")
    dialog = p.window(role="dialog", name="I/O Test:")
    on = line.frames(6, 0)
    dialog.find(role="push button", name="Activate Divert").click()
    p.wait(lambda: line.frames(6, 0) > on, "the diverter's output on")
    raised = line.frame_lines(6, 0)[-1]
    status = p.terminate()
    check(status == 0, "the program ended normally: %r\n%s" % (status, p.stderr))
    line.wait_set_after(6, 1, raised, "the diverter's output off after the last pulse began")
