#!/usr/bin/python3
# The timing dialog on a running simulated line: File > "I/O Timing..." opens "Zentrova
# Timing Dialog:" over the engine's timing history. The line has four slots whose shift
# sensors are 1 to 4; each machine cycle the controller reports them in the order 1, 3,
# 4, 2 (one controller tick apart), so slot 1's sensor fires a quarter into slot 2's
# cycle, slot 2's half way into slot 3's and slot 3's three quarters into slot 4's; the
# bars show those phases, and the last slot has none. Every
# second the dialog reads the controller link's rate: with the line running it is above
# zero. OK closes it; opened again it still has the history; SIGTERM while it is open
# ends the program cleanly.
import re

from readerline import CONFIG, ReaderLine, reader_job
from zvscenario import check

SETTINGS = """[Controller 1]
Interface=tcpip
TCP/IP Address=%(controller)s
[System]
Num Slots=4
EStop Outputs=4
[Debug]
Enabled=1
Show Timestamps=0
Debug Filename=trace.txt
Debug Folder=@DIR@/
[Slot 1]
Shift Sensor=1
[Slot 2]
Shift Sensor=2
[Slot 3]
Shift Sensor=3
[Slot 4]
Shift Sensor=4
"""

RATE = re.compile(r"Controller 1:\s+([\d,]+) bits/sec \(ethernet\)")

line = ReaderLine("127.0.44.41")
line.files = {"Settings.ini": SETTINGS % {"controller": "127.0.44.41"}, "IoSetup.ini": "[Version]\n",
              "line.cjb": reader_job(line.reader, "Key", 0), "ZentrovaSettings.cfg": CONFIG}


def cycles(count):
    for _ in range(count):
        for sensor in (1, 3, 4, 2):
            line.controller.send("sensor %d" % sensor, quiet=True)


def rate(label):
    match = RATE.search(label.name)
    return int(match.group(1).replace(",", "")) if match else None


with line.program() as p:
    line.linked(p)
    cycles(3)

    p.menu("File", "I/O Timing...")
    dialog = p.window(role="dialog", name="Zentrova Timing Dialog:")
    bandwidth = dialog.find(role="label", name=re.compile(r"^Controller Bandwidths:"))
    combo = dialog.find(role="combo box", label="Slot Number:")
    check(combo.name == "1", "the first slot chosen: %r" % combo.name)
    bars = dialog.find(name="Slot Phases")

    # The phases of the cycles run so far (and of more while the dialog is open).
    cycles(3)
    expected = ["Slot 1: 25.0%", "Slot 2: 50.0%", "Slot 3: 75.0%", "Slot 4: 0.0%"]
    bars.wait(lambda b: b.description.split("\n") == expected, "the bars' phases %r" % expected)

    # The rate is read each second: with the controller sending, it is above zero.
    def busy_rate():
        cycles(2)
        r = rate(bandwidth)
        return r is not None and r > 0
    p.wait(busy_rate, "a controller rate above zero in %r" % bandwidth.name)
    p.screenshot("timing-dialog", dialog)
    dialog.find(role="push button", name="OK").click()
    dialog.wait_gone()

    # Quiet line: the next readings fall to zero. The history stays for the next showing.
    p.menu("File", "I/O Timing...")
    dialog = p.window(role="dialog", name="Zentrova Timing Dialog:")
    bandwidth = dialog.find(role="label", name=re.compile(r"^Controller Bandwidths:"))
    bandwidth.wait(lambda b: rate(b) == 0, "the rate of a quiet line to read 0")
    bars = dialog.find(name="Slot Phases")
    bars.wait(lambda n: n.description.split("\n") == expected, lambda: "the phases kept: %r" % bars.description)
    check(p.terminate() == 0, "SIGTERM with the timing dialog open ends the program with status 0")
