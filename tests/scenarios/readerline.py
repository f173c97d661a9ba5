"""The line of the line scenarios: a simulated controller on its own loopback address
(every slot shifting on sensor 1, done at the slot before the last, removed at the last,
E-stop output 4) and an external code reader on a pseudo-terminal whose one tool is the
job's key tool. The engine's trace (trace.txt in the program folder) tells when a piece
entered and when a read reached the engine."""
import os
import re

from zvscenario import Peer, Program, wait

SETTINGS = """[Controller 1]
Interface=tcpip
TCP/IP Address=%(controller)s
[System]
Num Slots=%(slots)d
EStop Outputs=4
[Debug]
Enabled=1
Show Timestamps=0
Debug Filename=trace.txt
Debug Folder=@DIR@/
"""

JOB = """[General]
Sig=CameraJobSig
FileVersion=4
NumCameras=1
%(data)s[Camera.0]
Type=4
Number=1
Trigger=1
Det.Serial.ComPort=%(reader)s
Det.Serial.Baud=115200
Det.Serial.LogRcvs=0
NumTools=1
[Camera.0.Tool.0]
Tool.Type=7
Tool.Name=%(tool)s
Tool.MisreadStopCount=%(stops)d
[MasterTool]
MasterToolName=%(tool)s
KeyFieldNum=1
"""

NO_DATA_FILE = """[File]
Used=0
"""

# The operator logged in by start-up; an external reader's misread is "NOREAD".
CONFIG = """[System]
LastOperatorLogin=1
[Camera.External.Default]
Serial.Port=COM1
FailCode=NOREAD
"""


def line_settings(controller, slots, extra=None):
    """Settings.ini of the line; extra: further lines of a slot's section, by its number."""
    text = SETTINGS % {"controller": controller, "slots": slots}
    for n in range(1, slots + 1):
        text += "[Slot %d]\nShift Sensor=1\n" % n
        text += (extra or {}).get(n, "")
        if n == slots - 1:
            text += "Done Sensor=1\n"
        if n == slots:
            text += "Remove Sensor=1\n"
    return text


def reader_job(reader, tool, stops, data=NO_DATA_FILE):
    """line.cjb: the reader on the pseudo-terminal with its one tool, the key tool, that
    stops the line at that many misreads (0: never); data: the job's data-file sections."""
    return JOB % {"reader": reader, "tool": tool, "stops": stops, "data": data}


class ReaderLine:
    """The controller peer and the reader's pseudo-terminal; a subclass fills self.files
    (the program folder's files, with line.cjb the job to open) and may add peers."""

    def __init__(self, controller):
        self.master, slave = os.openpty()
        self.reader = os.ttyname(slave)
        self.controller = Peer("sim_controller", controller)
        self.peers = [self.controller]
        self.files = {}

    def program(self):
        return Program(files=self.files, args=["line.cjb"], peers=self.peers)

    def trace(self, p):
        return p.read("trace.txt") if p.exists_file("trace.txt") else ""

    def output_frames(self, level):
        """The controller's frames that set output 4 to the level (0 on, 1 off)."""
        return [line for line in self.controller.lines() if re.match(r"received 1012 4 %d\b" % level, line)]

    def frame_lines(self, output, level):
        """Where in the controller's output the frames that set the output to the level (0 on,
        1 off) are: their line numbers."""
        rx = re.compile(r"^received 1012 %x %d\b" % (output, level))
        return [i for i, line in enumerate(self.controller.lines()) if rx.match(line)]

    def frames(self, output, level):
        """How many frames set the controller output to the level (0 on, 1 off)."""
        return len(self.frame_lines(output, level))

    def wait_set_after(self, output, level, after, what):
        """Until a frame after the line `after` of the controller's output sets the output to
        the level: the controller takes the frames in its own time, after the program has
        ended too."""
        wait(lambda: any(i > after for i in self.frame_lines(output, level)), what)

    def linked(self, p):
        """Waits until the engine has set the line up (the E-stop output set off)."""
        self.controller.wait_line(r"^received 1012 4 1\b", "the E-stop output to be set off at the start")

    def shift(self, p):
        """The machine cycles: the pieces move on by one slot and a new one enters slot 1."""
        entered = self.trace(p).count("New Piece inserted in slot 1")
        self.controller.send("sensor 1")
        p.wait(lambda: self.trace(p).count("New Piece inserted in slot 1") > entered, "a piece to enter")

    def read(self, p, text):
        """The reader sends the text as its read of the piece before it."""
        reads = self.trace(p).count("Processing Cam1 read")
        os.write(self.master, text.encode() + b"\r\n")
        p.wait(lambda: self.trace(p).count("Processing Cam1 read") > reads, "the read to reach the engine")


def write_missed_records(p):
    """File > Missed Records..., OK, and the report's bytes once it is written and its
    progress dialog has closed by itself."""
    p.menu("File", "Missed Records...")
    question = p.window(role="dialog", name="Missed Record Report:")
    question.find(role="push button", name="OK").click()
    question.wait_gone()
    p.wait(lambda: p.exists_file("line.miss") and not p.exists(role="dialog", name="Generating Missed Records Report:"),
           "the report written and its progress dialog closed")
    return p.read_bytes("line.miss")
