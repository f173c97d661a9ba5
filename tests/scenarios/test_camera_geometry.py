#!/usr/bin/python3
# A network camera showing a dot-grid pattern: a geometry calibration computed from its
# picture in Camera > Properties..., accepted, saved to a file and kept with the job;
# started again, the job's loader loads it (Apply with geometry on finds the calibration
# there).
import socket

from mainwindow_common import answer_box
from zvscenario import Peer, Program, _free_port, check

AREA = "127.0.53.4"

GEO_JOB = ("[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=1\r\n"
           "[Camera.0]\r\nType=2\r\nNumber=1\r\nTrigger=0\r\nSerial=5304\r\nImageSize=0\r\nNumTools=0\r\n")
port = _free_port(socket.SOCK_DGRAM)
grid = Peer("sim_network_camera", "--address", AREA, "--discovery-port", port, "--serial", "5304", "--pattern", "dots")
with Program(files={"geometry.cjb": GEO_JOB, "IoSetup.ini": "[Version]\r\n[GigE Cameras]\r\nIP.1=%s\r\n" % AREA},
             args=["geometry.cjb"], peers=[grid], env={"ZV_GIGE_PORT": str(port)}) as p:
    image = p.main.find(name="Camera image")
    image.wait(lambda n: "Image unavailable" not in n.description and "Camera Not Connected" not in n.description,
               "the camera's picture of the dot grid")
    p.menu("Camera", "Properties...")
    dialog = p.window(role="dialog", name="Tavrin GigE Camera Properties")
    geometry = dialog.find(role="panel", name="Geometry Calibration")
    geometry.find(role="check box", name="Enable").click()
    geometry.find(role="push button", name="Calibrate").wait(lambda n: n.enabled, "Calibrate enabled")
    geometry.find(role="push button", name="Calibrate").click()
    review = p.window(role="dialog", name="Geometry Calibration")
    # The review opens large enough to check the grid: the pattern's pane keeps at least
    # 320 x 200, and the prompt is whole above the buttons.
    prompt = review.find(role="label", name="Check that the green grid follows the dots of the calibration pattern.")
    accept = review.find(role="push button", name="Accept Calibration")
    review.wait(lambda n: n.extents[2] >= 320 and n.extents[3] >= 300, "the review at a size to check the grid")

    def prompt_above():
        _, prompt_y, _, prompt_h = prompt.extents
        return prompt_h > 0 and prompt_y + prompt_h <= accept.extents[1]
    p.wait(prompt_above, lambda: "the prompt above the buttons: %r %r" % (prompt.extents, accept.extents))
    p.screenshot("scenario-camera-properties-geometry-review", review)
    accept.click()
    review.wait_gone()
    geometry.find(role="push button", name="Save...").click()
    save = p.window(role="dialog", name="Save Geometry Calibration")
    save.find(role="text", name="File name:").set_text(p.path("camera1.spcal"))
    save.find(role="push button", name="Save").click()
    save.wait_gone()
    answer_box(p, "Geometry calibration saved.", "OK")
    geometry.find(role="text", name="File:").wait(lambda n: n.text == "camera1", "the file's name shown")
    dialog.find(role="push button", name="OK").click()
    dialog.wait_gone()
    p.main.activate()
    p.key("ctrl+s")
    p.wait(lambda: "Geo.FileName=%s" % p.path("camera1.spcal") in p.read("geometry.cjb"), "the file kept with the job")
    check("Geo.Enable=1" in p.read("geometry.cjb"), "geometry enabled in the job")
    check(p.terminate() == 0, "the program ends")

    p.restart(["geometry.cjb"])
    p.main.find(role="image", name="Camera 1")
    p.menu("Camera", "Properties...")
    dialog = p.window(role="dialog", name="Tavrin GigE Camera Properties")
    check(dialog.find(role="panel", name="Geometry Calibration").find(role="check box", name="Enable").checked,
          "geometry enabled after the restart")
    dialog.find(role="push button", name="Apply").click()
    dialog.find(role="push button", name="OK").click()
    dialog.wait_gone()
    check(not p.exists(role="alert"), "the loaded calibration passes the checks")
    log = p.main.find(role="list", name="Log", showing=False)
    check(not any("geometry calibration" in line for line in log.items()), "no calibration error: %r" % log.items())
