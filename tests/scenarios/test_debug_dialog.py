#!/usr/bin/python3
# The Debug dialog, opened with Ctrl+Alt+3 over a job with a simulated USB camera: "Reset
# Cameras..." resets every camera the driver finds (the camera gets the reset request) and
# says how many; "Save Camera Image..." writes the camera's picture of a code; a picture of
# the wrong size is refused by "Load Camera Image..." with its size; the saved picture
# loaded again is decoded by the camera's tool, whose read shows in the tools grid; the
# trace boxes applied with OK stay as the next opening shows them; SIGTERM with the dialog
# open ends the program with status 0. "Log camera info" writes the camera's state to the log;
# "Debug Images..." decodes a chosen picture with the camera's tools; "Dbg1" opens the Blob
# window over it.
import os
import re
import struct

from cameraline import fire
from zvscenario import Peer, Program, check

JOB = ("[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=1\r\n"
       "[Camera.0]\r\nType=0\r\nNumber=1\r\nTrigger=1\r\nSerial=4101\r\nDecode=1\r\nSearchRectInTools=1\r\n"
       "NumTools=1\r\n"
       "[Camera.0.Tool.0]\r\nTool.Type=0\r\nTool.Name=Code\r\nTool.DecodeTimeout=2000\r\n"
       "Tool.SearchRectActive=0\r\n")


def grey_bmp(width, height, value=128):
    """An 8-bit grey .bmp with its palette."""
    row = (width + 3) & ~3
    pixels = bytes([value] * width + [0] * (row - width)) * height
    palette = b"".join(bytes([i, i, i, 0]) for i in range(256))
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    return header + info + palette + pixels


def answer_box(p, text, button="OK"):
    box = p.window(role="alert")
    check(box.exists(role="label", name=text), "a message %r:\n%s" % (text, box.dump()))
    box.find(role="push button", name=button).click()
    box.wait_gone()


def open_debug(p):
    p.main.activate()
    p.key("ctrl+alt+3")
    return p.window(role="dialog", name="Debug")


def pick_file(p, title, button, path):
    dialog = p.window(role="dialog", name=title)
    dialog.find(role="text", name="File name:").set_text(path)
    dialog.find(role="push button", name=button).click()
    dialog.wait_gone()


camera = Peer("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", "4101")
with Program(files={"debug.cjb": JOB, "small.bmp": grey_bmp(64, 48)}, args=["debug.cjb"], usb_sim=True,
             peers=[camera]) as p:
    tools = p.main.find(role="table", name="Tools")
    fire(p, camera, "ABC123")
    tools.wait(lambda n: n.cell(0, 3) == "ABC123", "the code read in the grid")

    dialog = open_debug(p)
    check(dialog.exists(role="label", name="No clients online."), "no TCP clients:\n%s" % dialog.dump())
    check(dialog.exists(role="label", name="TCP connection disabled."), "TCP results off:\n%s" % dialog.dump())

    # The state of every camera in the log.
    dialog.find(role="push button", name="Log camera info").click()
    p.main.find(role="page tab", name="Log").click()
    log = p.main.find(role="list", name="Log")
    log.wait(lambda n: any(line.endswith("Used cameras (1)") for line in n.items()) and
             any(re.search(r"   USB Serial #: 4101, Instance id: \d+$", line) for line in n.items()) and
             any(line.endswith("      Trigger External") for line in n.items()) and
             any(line.endswith("Unused cameras (0)") for line in n.items()),
             "the camera information in the log")
    p.main.find(role="page tab", name="Camera").click()

    # Every camera the driver finds is reset.
    dialog.find(role="push button", name="Reset Cameras...").click()
    answer_box(p, "Are you sure you want to reset ALL the cameras?\n\n   Yes - Reset all cameras\n"
               "   No - Reset selected camera\n   Cancel - Don't reset", "Yes")
    answer_box(p, "1 camera reset successfully")
    camera.send("resets")
    camera.wait_line(r"resets 1$", "the camera to have had one reset request")

    # The camera's picture saved, then a picture of another code shown.
    dialog.find(role="push button", name="Save Camera Image...").click()
    pick_file(p, "Save Bitmap", "Save", p.path("code.bmp"))
    p.wait(lambda: os.path.exists(p.path("code.bmp")) and os.path.getsize(p.path("code.bmp")) > 640 * 480,
           "the saved picture")
    fire(p, camera, "XYZ789")
    tools.wait(lambda n: n.cell(0, 3) == "XYZ789", "the second code read in the grid")

    # A picture of another size is refused with its size.
    dialog.find(role="push button", name="Load Camera Image...").click()
    pick_file(p, "Load Bitmap", "Open", p.path("small.bmp"))
    answer_box(p, "Invalid image size: 64 x 48.\nExpected: 640 x 480")
    tools.wait(lambda n: n.cell(0, 3) == "XYZ789", "the refused picture changes nothing")

    # The saved picture loaded: the tool reads its code again.
    dialog.find(role="push button", name="Load Camera Image...").click()
    pick_file(p, "Load Bitmap", "Open", p.path("code.bmp"))
    tools.wait(lambda n: n.cell(0, 3) == "ABC123", "the loaded picture's code read in the grid")

    # "Debug Images...": the chosen picture is decoded by the selected camera's tools.
    fire(p, camera, "XYZ789")
    tools.wait(lambda n: n.cell(0, 3) == "XYZ789", "the third code read in the grid")
    dialog.find(role="push button", name="Debug Images...").click()
    pick_file(p, "Select images to decode", "Open", p.path("code.bmp"))
    tools.wait(lambda n: n.cell(0, 3) == "ABC123", "the batch picture's code read in the grid")

    # "Dbg1": the bar detector's window shows the picture it ran over.
    dialog.find(role="push button", name="Dbg1").click()
    pick_file(p, "Select images to decode", "Open", p.path("code.bmp"))
    blob = p.window(name="Blob")
    check(blob.find(role="text", name="Threshold:").text == "75", "the Blob window's threshold:\n%s" % blob.dump())
    p.screenshot("scenario-blob-debug", blob)

    # Trace boxes applied with OK are what the next opening shows.
    for name in ("Enable", "Decodes"):
        box = dialog.find(role="check box", name=name)
        if not box.checked:
            box.click()
        p.wait(lambda: dialog.find(role="check box", name=name).checked, "%s checked" % name)
    p.screenshot("scenario-debug-dialog", dialog)
    dialog.find(role="push button", name="OK").click()
    dialog.wait_gone()
    dialog = open_debug(p)
    check(dialog.find(role="check box", name="Enable").checked and dialog.find(role="check box", name="Decodes").checked,
          "the applied boxes come back:\n%s" % dialog.dump())

    check(p.terminate() == 0, "SIGTERM with the Debug dialog open ends with status 0")
