#!/usr/bin/python3
# The camera panel and its image window on the Camera tab: a job's simulated USB camera
# shows its live picture and its tool's reads in the tools grid; View > Camera Zoom and the
# wheel zoom the picture (the scroll bars follow); the pointer over the picture reads the
# grey value in the status bar; a search rectangle drawn with the mouse is stored in the
# tool and saved with the job, and changes what the tool reads.
import re

from gi.repository import Atspi

from cameraline import fire
from zvscenario import Peer, Program, check

JOB = ("[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=1\r\n"
       "[Camera.0]\r\nType=0\r\nNumber=1\r\nTrigger=0\r\nSerial=3301\r\nDecode=1\r\nSearchRectInTools=1\r\nNumTools=1\r\n"
       "[Camera.0.Tool.0]\r\nTool.Type=0\r\nTool.Name=Code\r\nTool.DecodeTimeout=200\r\n"
       "Tool.SearchRectActive=1\r\nTool.SearchRect=200,150,240,180\r\n")


def pointer(x, y, what="abs"):
    Atspi.generate_mouse_event(int(x), int(y), what)


camera = Peer("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", "3301")
with Program(files={"camera-view.cjb": JOB}, args=["camera-view.cjb"], usb_sim=True, peers=[camera]) as p:
    image = p.main.find(name="Camera image")
    image.wait(lambda n: "Image unavailable" not in n.description and "Camera Not Connected" not in n.description,
               "the camera's live picture")
    image.wait(lambda n: "Zoom 100%" in n.description, lambda: "the window to start at 100 %%: %r" % image.description)
    tools = p.main.find(role="table", name="Tools")
    tools.wait(lambda n: n.row_count() == 1 and re.match(r"(Pass|Fail) \(\d+/\d+\)$", n.cell(0, 2)),
               "the tool's reads counted in the grid")
    check(tools.cell(0, 0) == "Code" and tools.cell(0, 1) == "Data Matrix", "the tool's row: %r" % tools.rows())
    numbers = [n.name for n in p.main.find_all(role="label") if n.description == "Camera number"]
    check(numbers == ["1"], "the camera number: %r" % numbers)

    # View > Camera Zoom: at 25 % the picture fits and the bars cannot be used, at 400 %
    # they scroll.
    horizontal = p.main.find(name="Camera image horizontal scroll bar")
    p.menu("View", "Camera Zoom", "25%")
    image.wait(lambda n: "Zoom 25%" in n.description, "25 %")
    p.wait(lambda: not horizontal.enabled, "the horizontal bar to be greyed at 25 %")
    p.menu("View", "Camera Zoom", "400%")
    image.wait(lambda n: "Zoom 400%" in n.description, "400 %")
    p.wait(lambda: horizontal.enabled, "the horizontal bar to scroll at 400 %")

    # The wheel: one notch in goes to 800 %, two out to 200 %.
    x, y, w, h = image.extents
    pointer(x + w // 3, y + h // 3)
    pointer(x + w // 3, y + h // 3, "b4c")
    image.wait(lambda n: "Zoom 800%" in n.description, "the wheel to zoom in to 800 %")
    pointer(x + w // 3, y + h // 3, "b5c")
    pointer(x + w // 3, y + h // 3, "b5c")
    image.wait(lambda n: "Zoom 200%" in n.description, "the wheel to zoom out to 200 %")

    # The pointer over the picture: its point and grey value in the status bar.
    status = p.main.find(role="status bar", name="Status bar")
    pointer(x + w // 2, y + h // 2)
    pointer(x + w // 2 + 3, y + h // 2 + 2)
    status.wait(lambda n: re.match(r"Point: +\d+, *\d+     Intenisty= *\d+$", n.description or ""),
                "the point readout in the status bar")

    p.menu("View", "Camera Zoom", "100%")
    image.wait(lambda n: "Zoom 100%" in n.description, "back to 100 %")
    p.screenshot("scenario-camera-image", p.main)

    # A new search rectangle: armed with the button, drawn with the mouse, saved with the job.
    p.main.find(role="check box", name="Set search rectangle").click()
    p.wait(lambda: p.main.find(role="check box", name="Set search rectangle").checked, "drawing armed")
    x, y, w, h = image.extents
    cx, cy = x + w // 2, y + h // 2
    pointer(cx - 100, cy - 60)
    pointer(cx - 100, cy - 60, "b1p")
    for step in range(1, 6):
        pointer(cx - 100 + 30 * step, cy - 60 + 20 * step)
    pointer(cx + 50, cy + 40, "b1r")
    p.wait(lambda: not p.main.find(role="check box", name="Set search rectangle").checked, "drawing done")
    p.main.activate()
    p.key("ctrl+s")
    p.wait(lambda: re.search(r"Tool\.SearchRect=(\d+),(\d+),(\d+),(\d+)", p.read("camera-view.cjb")) and
           "Tool.SearchRect=200,150,240,180" not in p.read("camera-view.cjb"), "the new rectangle saved with the job")
    left, top, width, height = map(int, re.search(r"Tool\.SearchRect=(\d+),(\d+),(\d+),(\d+)",
                                                  p.read("camera-view.cjb")).groups())
    # 150 x 100 screen pixels at 100 %, give or take a pixel at either end.
    check(abs(width - 150) <= 2 and abs(height - 100) <= 2,
          "the drawn rectangle: %d,%d,%d,%d" % (left, top, width, height))
    p.screenshot("scenario-camera-image-rectangle", p.main)

# A triggered camera's picture of a code: the tool reads it with the whole picture to search;
# a search rectangle drawn away from the code makes the next picture of it fail.
TRIGGERED = ("[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=1\r\n"
             "[Camera.0]\r\nType=0\r\nNumber=1\r\nTrigger=1\r\nSerial=3302\r\nDecode=1\r\nSearchRectInTools=1\r\n"
             "NumTools=1\r\n"
             "[Camera.0.Tool.0]\r\nTool.Type=0\r\nTool.Name=Code\r\nTool.DecodeTimeout=2000\r\n"
             "Tool.SearchRectActive=0\r\n")


camera = Peer("sim_usb_camera", "@USB@", "--name", "cam2", "--serial", "3302")
with Program(files={"triggered.cjb": TRIGGERED}, args=["triggered.cjb"], usb_sim=True, peers=[camera]) as p:
    tools = p.main.find(role="table", name="Tools")
    image = p.main.find(name="Camera image")
    fire(p, camera, "ABC123")
    tools.wait(lambda n: n.cell(0, 3) == "ABC123" and n.cell(0, 2).startswith("Pass"), "the code read in the grid")
    p.screenshot("scenario-camera-image-read", p.main)

    p.main.find(role="check box", name="Set search rectangle").click()
    p.wait(lambda: p.main.find(role="check box", name="Set search rectangle").checked, "drawing armed")
    x, y, w, h = image.extents
    pointer(x + 10, y + 10)
    pointer(x + 10, y + 10, "b1p")
    pointer(x + 40, y + 30)
    pointer(x + 70, y + 50, "b1r")
    p.wait(lambda: not p.main.find(role="check box", name="Set search rectangle").checked, "drawing done")
    fire(p, camera, "ABC123")
    tools.wait(lambda n: n.cell(0, 2).startswith("Fail"), "the code outside the new rectangle not read")
    # Saved, the job keeps the rectangle (and the program ends without asking about it).
    p.main.activate()
    p.key("ctrl+s")
    p.wait(lambda: "Tool.SearchRectActive=1" in p.read("triggered.cjb"), "the rectangle saved with the job")
