#!/usr/bin/python3
# During set-up on the smallest screen (1024 x 768, the window maximised under a window
# manager) the camera panel's Tools grid shows a 12-character read whole, beside the
# tool's name, its kind and its pass/fail counts: no cell of the row is shortened, every
# column lies within the grid, and the read's cell lies on the screen.
import os

os.environ.setdefault("ZV_SCENARIO_WM", "openbox")
os.environ.setdefault("ZV_SCENARIO_SCREEN", "1024x768x24")

from cameraline import camera_job, fire  # noqa: E402
from runscreenline import cell  # noqa: E402
from zvscenario import Peer, Program, check  # noqa: E402

SERIAL = 3352
READ = "LOT26-000147"
TOOLS = ("[Camera.0.Tool.0]\r\nTool.Type=0\r\nTool.Name=DM1\r\nTool.LogReads=1\r\n"
         "Tool.DecodeTimeout=2000\r\n")

camera = Peer("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", str(SERIAL))
with Program(files={"lot.cjb": camera_job(SERIAL, TOOLS)}, args=["lot.cjb"], usb_sim=True,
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
    row = tools.rows()[0]
    check(row[:3] == ["DM1", "Data Matrix", "Pass (1/0)"], "the row: %r" % row)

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
