"""A line that a misread stops, for the tool stop events scenarios: a simulated controller
on its own loopback address (4 slots shifting on sensor 1, done at slot 3, removed at slot
4, E-stop output 4) and an external code reader on a pseudo-terminal whose one tool,
"Reader", is the key tool and stops the line at its first misread ("NOREAD")."""
import os
import re

from zvscenario import Peer, Program

SETTINGS = """[Controller 1]
Interface=tcpip
TCP/IP Address=%s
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
Shift Sensor=1
[Slot 3]
Shift Sensor=1
Done Sensor=1
[Slot 4]
Shift Sensor=1
Remove Sensor=1
"""

JOB = """[General]
Sig=CameraJobSig
FileVersion=4
NumCameras=1
[File]
Used=0
[Camera.0]
Type=4
Number=1
Trigger=1
Det.Serial.ComPort=%s
Det.Serial.Baud=115200
Det.Serial.LogRcvs=0
NumTools=1
[Camera.0.Tool.0]
Tool.Type=7
Tool.Name=Reader
Tool.MisreadStopCount=1
[MasterTool]
MasterToolName=Reader
KeyFieldNum=1
"""

CONFIG = """[Camera.External.Default]
Serial.Port=COM1
FailCode=NOREAD
"""


class StopLine:
    def __init__(self, address):
        self.master, slave = os.openpty()
        self.reader = os.ttyname(slave)
        self.controller = Peer("sim_controller", address)
        self.files = {"Settings.ini": SETTINGS % address, "IoSetup.ini": "[Version]\r\n",
                      "line.cjb": JOB % self.reader, "ZentrovaSettings.cfg": CONFIG}

    def program(self):
        return Program(files=self.files, args=["line.cjb"], peers=[self.controller])

    def trace(self, p):
        return p.read("trace.txt") if p.exists_file("trace.txt") else ""

    def output_frames(self, level):
        """The controller's frames that set output 4 to the level (0 on, 1 off)."""
        return [line for line in self.controller.lines() if re.match(r"received 1012 4 %d\b" % level, line)]

    def linked(self, p):
        """Waits until the engine has set the line up (the E-stop output set off)."""
        self.controller.wait_line(r"^received 1012 4 1\b", "the E-stop output to be set off at the start")

    def new_piece(self, p):
        entered = self.trace(p).count("New Piece inserted in slot 1")
        self.controller.send("sensor 1")
        p.wait(lambda: self.trace(p).count("New Piece inserted in slot 1") > entered, "a piece to enter")

    def read(self, p, text):
        reads = self.trace(p).count("Processing Cam1 read")
        os.write(self.master, text.encode() + b"\r\n")
        p.wait(lambda: self.trace(p).count("Processing Cam1 read") > reads, "the read to reach the engine")
