#!/usr/bin/python3
# During set-up on the smallest screen (1024 x 768, the window maximised under a window
# manager) the camera panel's Tools grid shows a 12-character read whole, beside the
# tool's name, its kind and its pass/fail counts: no cell of the row is shortened, every
# column lies within the grid, and the read's cell lies on the screen. A read holding the
# byte 0x80 shows there as the euro sign the job's data file (code page 1252) holds it as,
# as the run grid shows a read.
import os

os.environ.setdefault("ZV_SCENARIO_WM", "openbox")
os.environ.setdefault("ZV_SCENARIO_SCREEN", "1024x768x24")

from cameraline import camera_job, fire  # noqa: E402
from runscreenline import cell, data_file  # noqa: E402
from zvscenario import Peer, Program, check  # noqa: E402

SERIAL = 3352
READ = "LOT26-000147"
# The camera's code holds the byte 0x80 (the peer takes each character as its byte).
EURO_READ, EURO_SHOWN = "LOT26-\u008000148", "LOT26-\u20ac00148"
DATA = b"Key,Name,Town\r\nLOT26-\x8000148,Name 1,Town 1\r\n"
TOOLS = ("[Camera.0.Tool.0]\r\nTool.Type=0\r\nTool.Name=DM1\r\nTool.LogReads=1\r\n"
         "Tool.DecodeTimeout=2000\r\n")

camera = Peer("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", str(SERIAL))
JOB = camera_job(SERIAL, TOOLS) + data_file(["Name", "Town", "", ""])
with Program(files={"lot.cjb": JOB, "mailing.csv": DATA}, args=["lot.cjb"], usb_sim=True,
             peers=[camera]) as p:
    p.maximize(p.main)
    p.main.find(role="page tab", name="Log").click()
    log = p.main.find(role="list", name="Log")
    log.wait(lambda n: any(line.startswith("Camera connected. Serial #: %d" % SERIAL) for line in n.items()),
             "the camera to connect")
    p.main.find(role="page tab", name="Camera").click()
    fire(p, camera, READ)
    tools = p.main.find(role="table", name="Tools")
    tools.wait(lambda n: n.row_count() == 1 and n.cell(0, 3) == READ, "the tool's read in the grid")
    titles = tools.headers()
    check(titles == ["Name", "Tool", "Pass/Fail", "Result", "Time", "Score"], "the columns: %r" % titles)
    tools.wait(lambda n: n.rows()[0][:3] == ["DM1", "Data Matrix", "Pass (1/0)"], lambda: "the row: %r" % tools.rows())

    def none_shortened(table):
        return all(not cell(table, 0, column).description for column in range(len(titles)))

    # A cell tells, as its accessible description, the text it shows when it is shortened.
    tools.wait(none_shortened, "every cell of the row whole: %r" %
               {titles[c]: cell(tools, 0, c).description for c in range(len(titles))})
    gx, gy, gw, gh = tools.extents
    check(gx >= 0 and gx + gw <= 1024, "the grid on the screen: %r" % ((gx, gw),))
    for column, title in enumerate(titles):
        x, y, w, h = cell(tools, 0, column).extents
        check(w > 0 and gx <= x and x + w <= gx + gw, "the %r cell %r within the grid %r" % (title, (x, w), (gx, gw)))
    p.screenshot("camera-tools-grid-read-1024x768", p.main)

    # The read of the byte 0x80 shows as the data file's character, not as a control.
    fire(p, camera, EURO_READ)
    tools.wait(lambda n: n.cell(0, 3) == EURO_SHOWN, "the read as the data file's characters: %r" % tools.rows())
    tools.wait(lambda n: n.rows()[0][2] == "Pass (2/0)", lambda: "the second read passed: %r" % tools.rows())
