#!/usr/bin/python3
# A relative search rectangle set up the way an operator does it: the anchor tool picked
# in the tools grid, "Set relative search rectangle" pressed, the tool that follows it
# picked, a rectangle drawn around its code in the camera image. The dialog opens with
# the two tools proposed; it refuses an anchor that has not read yet; after a read it
# takes them. When the next picture shows both codes moved, far outside the drawn
# rectangle, the tool still reads its code where the anchor's read puts it. The job
# saves the link; SIGTERM with the dialog open ends the program with status 0.
import re

from gi.repository import Atspi

from zvscenario import Node, Peer, Program, check

JOB = ("[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=1\r\n"
       "[Camera.0]\r\nType=0\r\nNumber=1\r\nTrigger=1\r\nSerial=5401\r\nDecode=1\r\nSearchRectInTools=1\r\n"
       "NumTools=2\r\n"
       "[Camera.0.Tool.0]\r\nTool.Type=0\r\nTool.Name=Anchor\r\nTool.DecodeTimeout=2000\r\n"
       "Tool.SearchRectActive=1\r\nTool.SearchRect=0,0,320,480\r\n"
       "[Camera.0.Tool.1]\r\nTool.Type=0\r\nTool.Name=Label\r\nTool.DecodeTimeout=2000\r\n"
       "Tool.SearchRectActive=1\r\nTool.SearchRect=340,50,160,160\r\n")

# The two pictures: each code 14 x 14 modules of 5 pixels, centred on the image point
# given. In the second the sheet has moved by (80, 200): the label's code lies wholly below
# the rectangle drawn around it in the first.
FIRST = [("ANCHOR1", 120, 130), ("LABELA", 420, 130)]
SECOND = [("ANCHOR2", 200, 330), ("LABELB", 500, 330)]
DRAWN = (350, 60, 490, 200)  # image points: left, top, right, bottom
ANCHOR_CORNER = (120 - 35, 130 - 35)  # where the anchor's first read finds its code
NOT_SET = "The anchor point has not been set.\n\nPlease decode again to set the anchor point."


def pointer(x, y, what="abs"):
    Atspi.generate_mouse_event(int(x), int(y), what)


def fire(p, camera, codes):
    """One trigger whose picture shows the codes, repeated until the camera takes it. The
    USB camera's sensor reads out turned by 180 degrees: the simulated camera draws each
    code at the turned point."""
    symbols = " ".join("%s@%d,%d" % (text, 639 - x, 479 - y) for text, x, y in codes)

    def fired():
        before = len(camera.lines())
        camera.send("symbols 6 " + symbols)
        p.wait(lambda: any(re.match(r"(fired|not armed|error)", line) for line in camera.lines()[before:]),
               "the camera's answer")
        answers = camera.lines()[before:]
        check(not any(line.startswith("error") for line in answers), "the camera drew the codes: %r" % answers)
        return any(line.startswith("fired") for line in answers)
    p.wait(fired, "the camera to fire")


def to_screen(p, ix, iy):
    """The screen point of an image point at 50 %: the picture is centred in the part of
    the window between its scroll bars."""
    hx, hy, _, _ = p.main.find(name="Camera image horizontal scroll bar").extents
    vx, vy, _, _ = p.main.find(name="Camera image vertical scroll bar").extents
    width, height = vx - hx, hy - vy
    check(width >= 320 and height >= 240, "the picture fits the window at 50 %%: %dx%d" % (width, height))
    return hx + (width - 320) // 2 + ix // 2, vy + (height - 240) // 2 + iy // 2


def pick_row(p, tools, row):
    cell = Node(tools._table().get_accessible_at(row, 0), p)
    cell.mouse_click()
    p.wait(lambda: Node(tools._table().get_accessible_at(row, 0), p).selected, "row %d selected" % row)


def draw_relative(p, tools):
    """Anchor picked, relative drawing armed, label picked, the rectangle drawn; the dialog."""
    pick_row(p, tools, 0)
    button = p.main.find(role="check box", name="Set relative search rectangle")
    button.click()
    p.wait(lambda: p.main.find(role="check box", name="Set relative search rectangle").checked, "drawing armed")
    pick_row(p, tools, 1)
    x0, y0 = to_screen(p, DRAWN[0], DRAWN[1])
    x1, y1 = to_screen(p, DRAWN[2], DRAWN[3])
    pointer(x0, y0)
    pointer(x0, y0, "b1p")
    for step in range(1, 5):
        pointer(x0 + (x1 - x0) * step // 4, y0 + (y1 - y0) * step // 4)
    pointer(x1, y1, "b1r")
    dialog = p.window(role="dialog", name="Relative Search Rectangle")
    anchor = dialog.find(role="combo box", label="Anchor tool:")
    relative = dialog.find(role="combo box", label="Relative tool:")
    check((anchor.name, relative.name) == ("Anchor", "Label"),
          "the dialog proposes the tools picked: %r, %r" % (anchor.name, relative.name))
    return dialog


camera = Peer("sim_usb_camera", "@USB@", "--name", "cam54", "--serial", "5401")
with Program(files={"relative.cjb": JOB}, args=["relative.cjb"], usb_sim=True, peers=[camera]) as p:
    tools = p.main.find(role="table", name="Tools")
    tools.wait(lambda n: n.row_count() == 2, "the two tools in the grid")
    p.menu("View", "Camera Zoom", "50%")
    p.main.find(name="Camera image").wait(lambda n: "Zoom 50%" in n.description, "50 %")

    # Nothing read yet: the anchor has no position to follow.
    dialog = draw_relative(p, tools)
    p.screenshot("scenario-relative-search-rectangle", dialog)
    dialog.find(role="push button", name="OK").click()
    box = p.window(role="alert")
    check(NOT_SET in [n.name for n in box.find_all(role="label")],
          "the anchor-point refusal: %r" % [n.name for n in box.find_all(role="label")])
    box.find(role="push button", name="OK").click()
    box.wait_gone()
    check(dialog.showing, "the dialog stays open after the refusal")
    dialog.find(role="push button", name="Cancel").click()
    dialog.wait_gone()
    check(not p.main.name.startswith("*"), "nothing changed: %r" % p.main.name)

    # Both codes read, the rectangle drawn again and the link taken.
    fire(p, camera, FIRST)
    tools.wait(lambda n: n.cell(0, 3) == "ANCHOR1" and n.cell(1, 3) == "LABELA" and n.cell(1, 2).startswith("Pass"),
               "both codes read")
    dialog = draw_relative(p, tools)
    dialog.find(role="push button", name="OK").click()
    dialog.wait_gone()
    p.wait(lambda: p.main.name.startswith("*"), "the job marked modified: %r" % p.main.name)
    p.wait(lambda: not p.main.find(role="check box", name="Set relative search rectangle").checked, "drawing done")

    # The sheet moved: the label is read where its anchor now is.
    fire(p, camera, SECOND)
    tools.wait(lambda n: n.cell(0, 3) == "ANCHOR2" and n.cell(1, 3) == "LABELB" and n.cell(1, 2).startswith("Pass"),
               "the label read beside the moved anchor")
    p.screenshot("scenario-relative-search-rectangle-moved", p.main)

    p.main.activate()
    p.key("ctrl+s")
    p.wait(lambda: not p.main.name.startswith("*"), "the job saved")
    job = p.read("relative.cjb")
    label = job[job.index("[Camera.0.Tool.1]"):]
    label = label[:label.index("\r\n[")] if "\r\n[" in label else label
    keys = dict(line.split("=", 1) for line in label.split("\r\n")[1:] if "=" in line)
    check(keys.get("Tool.SearchRectActive") == "1" and keys.get("Tool.IsRelSearchRect") == "1" and
          keys.get("Tool.RelSRAnchorTool") == "Anchor", "the link saved:\n%s" % label)
    left, top, width, height = map(int, keys["Tool.SearchRect"].split(","))
    dx, dy = map(int, keys["Tool.RelSROffset"].split(","))
    # At 50 % a screen pixel covers two image pixels; the code's corner as the reader finds it.
    check(abs(left - DRAWN[0]) <= 4 and abs(top - DRAWN[1]) <= 4 and abs(width - (DRAWN[2] - DRAWN[0])) <= 4 and
          abs(height - (DRAWN[3] - DRAWN[1])) <= 4, "the drawn rectangle: %r" % keys["Tool.SearchRect"])
    check(abs(dx - (left - ANCHOR_CORNER[0])) <= 6 and abs(dy - (top - ANCHOR_CORNER[1])) <= 6,
          "the offset from the anchor's read: %r" % keys["Tool.RelSROffset"])
    anchor = job[job.index("[Camera.0.Tool.0]"):job.index("[Camera.0.Tool.1]")]
    check("Tool.IsRelSearchRect=0" in anchor or "Tool.IsRelSearchRect" not in anchor,
          "the anchor keeps its own rectangle:\n%s" % anchor)

    # SIGTERM while the dialog is open.
    dialog = draw_relative(p, tools)
    check(p.terminate() == 0, "SIGTERM with the dialog open ends with status 0")
    check(p.read("relative.cjb") == job, "the job file as it was saved")
