#!/usr/bin/python3
# OCR address reads on a line in sequential record mode: a simulated controller (slot 1
# entry, slot 2 the camera, slot 3 the diverter, slot 4 done, slot 5 removed) triggers a
# simulated USB camera whose pictures show each piece's address block; the camera's one
# tool, an OCR address tool with a font trained by the program's own OCR, reads the name
# line. Each piece takes the next record of the csv data file in turn and its read is
# matched against that record's name: the pieces whose name matches pass, the piece whose
# printed name is not its record's is diverted (the controller gets the diverter's output)
# and its run-log line says "OCR Record Mismatch". The run screen shows each read piece's
# record number. The run screen's "Next Record..." moves the sequence on: the next piece
# takes the record the operator entered.
# (The simulated camera's pictures arrive turned by 180 degrees, as from a camera mounted
# upside down: the job's camera turns them upright.)
import os
import re
import shutil
import subprocess
import tempfile

from zvscenario import BUILD_DIR, Peer, Program, check

CONTROLLER = "127.0.60.1"
SERIAL = 6011
TRIGGER_ID = 30
SHIFT, DIVERT, DONE, REMOVE = 1, 14, 15, 16
BARRIER = 99  # an input no slot uses: once traced, every event before it was handled

# The records in turn, and the name each piece shows: the third shows another's name; the
# fifth is record 6's, the operator having set the next record to 6 (record 5's piece
# was taken off the line by hand).
RECORDS = [("M001", "ANNA BECK", "12 MAIN ST"), ("M002", "CARL DUNN", "7 MARKET ST"),
           ("M003", "EVA FRANK", "9 PARK RD"), ("M004", "HANS KRAUS", "3 BANK ST"),
           ("M005", "DAN BURKE", "4 HILL RD"), ("M006", "CLARA HESS", "8 LAKE ST")]
SHOWN = [("ANNA BECK", "12 MAIN ST"), ("CARL DUNN", "7 MARKET ST"), ("MAX WEBER", "9 PARK RD"),
         ("HANS KRAUS", "3 BANK ST"), ("CLARA HESS", "8 LAKE ST")]

SETTINGS = """[Controller 1]
Interface=tcpip
TCP/IP Address=%(controller)s
[System]
Num Slots=5
[Debug]
Enabled=1
Show Timestamps=0
Debug Filename=trace.txt
Debug Folder=@DIR@/
[Camera 1]
Trigger Id=%(trigger)d
Default Slot Num=2
[Slot 1]
Shift Sensor=1
Slot Name=Entry
[Slot 2]
Shift Sensor=1
Slot Name=Camera
[Slot 3]
Shift Sensor=1
Divert Sensor=%(divert)d
Diverter Id=1
Diverter Display Id=1
Slot Name=Diverter
[Slot 4]
Shift Sensor=1
Done Sensor=%(done)d
[Slot 5]
Shift Sensor=1
Remove Sensor=%(remove)d
"""

IOSETUP = """[Version]
[Diverter 1]
id=1
controller=1
output=2
Estop limbos=0
"""

JOB = """[General]
Sig=CameraJobSig
FileVersion=4
NumCameras=1
[File]
Used=1
Format.FileType=CSV
DataFile=@DIR@/addresses.csv
[DataFileSettings]
FieldNum.1=2
FieldName.1=Name
FieldNum.2=3
FieldName.2=Street
FieldNum.3=0
FieldName.3=
FieldNum.4=0
FieldName.4=
[Camera.0]
Type=0
Number=1
Serial=%(serial)d
Trigger=1
Decode=1
Orientation=2
SearchRectInTools=1
NumTools=1
[Camera.0.Tool.0]
Tool.Type=3
Tool.Name=Address
Tool.DecodeTimeout=10000
Tool.SearchRectActive=1
Tool.SearchRect=20,80,600,300
OCR.LineNumber=1
OCR.DataFields=,1
OCR.MinimumScore=50
OCR.Threshold=128
OCR.MaxInterCharGapVert=3
OCR.FontFile=%(font)s
OCR.RulePassRate=100
[MasterTool]
MasterToolName=Address
KeyFieldNum=1
"""

CONFIG = """[System]
LastOperatorLogin=1
SequentialRecordMode=1
"""


def make_fixtures(folder):
    """The trained font and one picture per piece, made by the fixture program."""
    blocks = ["%s|%s" % shown for shown in SHOWN]
    out = subprocess.run([os.path.join(BUILD_DIR, "tests", "ocr_address_fixture"), folder, "address.cfb2"] + blocks,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    check(out.returncode == 0, "the fixtures: %s" % out.stdout.decode(errors="replace"))
    return os.path.join(folder, "address.cfb2"), [os.path.join(folder, "address%d.raw" % (i + 1))
                                                  for i in range(len(SHOWN))]


class Line:
    def __init__(self, controller, camera):
        self.controller = controller
        self.camera = camera
        self.triggers = 0

    def trace(self, p):
        return p.read("trace.txt") if p.exists_file("trace.txt") else ""

    def count(self, p, text):
        return self.trace(p).count(text)

    def counted(self, p, text, action, what):
        before = self.count(p, text)
        action()
        p.wait(lambda: self.count(p, text) > before, what)

    def sensors(self, p, *ids):
        def send():
            for n in ids + (BARRIER,):
                self.controller.send("sensor %d" % n)
        self.counted(p, "(id %d) Triggered" % BARRIER, send, "sensors %r to be handled" % (ids,))

    def shift(self, p):
        self.counted(p, "New Piece inserted in slot 1", lambda: self.controller.send("sensor %d" % SHIFT),
                     "a piece to enter")

    def read(self, p, picture):
        """The controller's trigger output fires for the piece at the camera, and the camera
        takes its picture of the piece's address."""
        self.triggers += 1

        def trigger():
            self.controller.send("tick %d" % (100 * self.triggers))
            self.controller.send("send 0x2008 1 %d %d" % (TRIGGER_ID, self.triggers))
        self.counted(p, "Cam1 Triggered at", trigger, "the camera trigger to be taken")
        self.counted(p, "Processing Cam1 read", lambda: self.picture(p, picture),
                     "the camera's read to reach the engine")

    def picture(self, p, picture):
        """The camera fires with the picture, again while it is not yet armed."""
        def fired():
            before = len(self.camera.lines())
            self.camera.send("picture 100 %s" % picture)
            p.wait(lambda: any(re.match(r"(fired|not armed|error)", l) for l in self.camera.lines()[before:]),
                   "the camera's answer")
            answer = [l for l in self.camera.lines()[before:] if re.match(r"(fired|not armed|error)", l)][0]
            check(not answer.startswith("error"), "the camera: %s" % answer)
            return answer.startswith("fired")
        p.wait(fired, "the camera to fire")

    def cycle(self, p):
        """One machine cycle: the pieces move on, the diverter and done sensors, the last
        piece leaves."""
        self.shift(p)
        self.sensors(p, DIVERT, DONE, REMOVE)

    def divert_frames(self):
        return [l for l in self.controller.lines() if re.match(r"^received 1012 2 0\b", l)]


scratch = tempfile.mkdtemp(prefix="zv-ocr-address-")
try:
    font, pictures = make_fixtures(scratch)
    controller = Peer("sim_controller", CONTROLLER)
    camera = Peer("sim_usb_camera", "@USB@", "--name", "ocr", "--serial", str(SERIAL))
    data = "".join("%s,%s,%s\r\n" % r for r in RECORDS)
    files = {"Settings.ini": SETTINGS % {"controller": CONTROLLER, "trigger": TRIGGER_ID, "divert": DIVERT,
                                         "done": DONE, "remove": REMOVE},
             "IoSetup.ini": IOSETUP, "line.cjb": JOB % {"serial": SERIAL, "font": font},
             "ZentrovaSettings.cfg": CONFIG, "addresses.csv": data}
    line = Line(controller, camera)
    with Program(files=files, args=["line.cjb"], usb_sim=True, peers=[controller, camera]) as p:
        # The line set up: the controller's power-up and the camera's connection each
        # followed by a clear of the line.
        def set_up():
            trace = line.trace(p)
            last_clear = trace.rfind("Clearing camReadQ")
            return (trace.rfind("Handle Ctrlr 0 PowerUp") >= 0 and trace.rfind("### CAM1 Connected.") >= 0 and
                    last_clear > max(trace.rfind("Handle Ctrlr 0 PowerUp"), trace.rfind("### CAM1 Connected.")))
        p.wait(set_up, "the line set up and cleared")
        p.main.find(role="page tab", name="Run").click()
        grid = p.main.find(role="table", name="Slots")
        grid.wait(lambda g: g.row_count() == 5, "a row per slot")

        # Piece n enters on cycle n and is read at the camera (slot 2) after cycle n + 1.
        for n in range(1, 5):
            line.cycle(p)
            if n >= 2:
                line.read(p, pictures[n - 2])
        p.wait(lambda: line.count(p, "OCR Record Match=true") == 2 and line.count(p, "OCR Record Match=false") == 1,
               lambda: "two matches and a mismatch:\n%s" % line.trace(p)[-3000:])

        # The grid: the read pieces show their record numbers in the key tool's column.
        headers = [h.strip() for h in grid.headers()]
        check(headers[0].startswith("0:Address*") and "Name" in headers and "Street" in headers,
              "the columns: %r" % headers)
        name = headers.index("Name")

        def shown(g):
            rows = g.rows()
            return [row[0] for row in rows[1:4]] == ["3", "2", "1"] and \
                [row[name] for row in rows[1:4]] == ["EVA FRANK", "CARL DUNN", "ANNA BECK"]
        grid.wait(shown, "the record numbers and names of the read pieces by slot")
        p.screenshot("ocr-address-line", p.main)

        # The last piece is read; the pieces move on through the diverter, done and off.
        diverts = len(line.divert_frames())
        line.cycle(p)
        line.read(p, pictures[3])
        p.wait(lambda: len(line.divert_frames()) > diverts, "the diverter's output for the mismatched piece")
        grid.wait(lambda g: g.rows()[1][0] == "4", "the fourth piece's record number")

        # The operator skips record 5: the next piece takes record 6 and matches it.
        p.main.find(role="push button", name="Next Record...").click()
        dialog = p.window(role="dialog", name="Next Sequential Record")
        edit = dialog.find(role="text", name="Record:")
        check(edit.text == "5", "the next record after four pieces: %r" % edit.text)
        edit.set_text("6")
        dialog.find(role="push button", name="OK").click()
        dialog.wait_gone()
        line.cycle(p)
        line.read(p, pictures[4])
        grid.wait(lambda g: g.rows()[1][0] == "6" and g.rows()[1][name] == "CLARA HESS",
                  "the fifth piece with record 6")
        for _ in range(3):
            line.cycle(p)

        def logged():
            log = p.read("line.log") if p.exists_file("line.log") else ""
            return [l for l in log.splitlines() if "\tPIECE " in l]
        p.wait(lambda: len(logged()) >= 5, "the five read pieces in the run log")
        pieces = logged()
        mismatched = [l for l in pieces if "OCR Record Mismatch" in l]
        check(len(mismatched) == 1 and "PIECE FAIL" in mismatched[0] and "Diverter 1 Removed" in mismatched[0] and
              "EVA FRANK" in mismatched[0], "the mismatched piece diverted with its reason: %r" % pieces)
        passed = [l for l in pieces if "PIECE OK" in l]
        check(len(passed) == 4 and all(any(RECORDS[i][1] in l for l in passed) for i in (0, 1, 3, 5)),
              "the matching pieces passed: %r" % pieces)
        check("DAN BURKE" not in "".join(pieces), "no piece took the skipped record: %r" % pieces)
finally:
    shutil.rmtree(scratch, ignore_errors=True)
