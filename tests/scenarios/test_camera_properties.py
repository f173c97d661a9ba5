#!/usr/bin/python3
# Camera > Properties... for each kind of camera, on a job with a simulated USB camera, a
# simulated network area-scan camera and a simulated network 2K line-scan camera:
# - the USB camera's dialog shows the camera live; its settings are saved with the job;
# - the area-scan camera's lighting calibration flattens its gradient picture (applied
#   without saving, OK asks first); its image size, companding, reference voltage and LED
#   reach the camera (the simulated camera receives them), the light calibration of the old
#   size is refused with its message until it is switched off;
# - the line-scan camera's dialog shows the camera's status counters, Ctrl+Alt+0 its
#   details; the arrows step the scan-line edits, 0 scan lines is refused, the new window
#   is saved with the job; SIGTERM with the dialog open ends the program cleanly.
# (The geometry calibration and the external code reader's dialog: test_camera_geometry.py
# and test_camera_reader.py.)
import re
import socket

from cameradialogs import choose, value
from mainwindow_common import answer_box
from zvscenario import Peer, Program, _free_port, check

AREA, LINESCAN = "127.0.53.2", "127.0.53.3"

JOB = ("[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=3\r\n"
       "[Camera.0]\r\nType=0\r\nNumber=1\r\nTrigger=0\r\nSerial=5301\r\nNumTools=0\r\n"
       "[Camera.1]\r\nType=2\r\nNumber=2\r\nTrigger=0\r\nSerial=5302\r\nImageSize=0\r\nNumTools=0\r\n"
       "[Camera.2]\r\nType=3\r\nNumber=3\r\nTrigger=1\r\nSerial=5303\r\nDet.StartPixel=0\r\n"
       "Det.NumPixels=1024\r\nDet.NumScanLines=400\r\nNumTools=0\r\n")
IOSETUP = "[Version]\r\n[GigE Cameras]\r\nIP.1=%s\r\nIP.2=%s\r\n" % (AREA, LINESCAN)


def grey_at(p, image, fraction):
    """The grey value the status bar reads with the pointer over the picture at that
    fraction of its width (half way down)."""
    x, y, w, h = image.extents
    return int(p.status_under_pointer(x + int(w * fraction), y + h // 2, r"Intenisty= *(\d+)$").group(1))


def contrast(p, image):
    return abs(grey_at(p, image, 0.85) - grey_at(p, image, 0.15))


def open_properties(p, thumbnail, title):
    p.main.find(role="image", name=thumbnail).click()
    p.main.find(role="image", name=thumbnail).wait(lambda n: n.has_state("selected"), "%s selected" % thumbnail)
    p.menu("Camera", "Properties...")
    return p.window(role="dialog", name=title)


def new_commands(camera, since):
    return camera.lines()[since:]


port = _free_port(socket.SOCK_DGRAM)
# Both network cameras on one port number: the program takes every camera's images on one.
control = _free_port(socket.SOCK_STREAM)
usb = Peer("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", "5301")
area = Peer("sim_network_camera", "--address", AREA, "--discovery-port", port, "--kind", "2", "--serial", "5302",
            "--control-port", control)
linescan = Peer("sim_network_camera", "--address", LINESCAN, "--discovery-port", port, "--kind", "3",
                "--serial", "5303", "--width", "1024", "--height", "400", "--control-port", control)
with Program(files={"cameras.cjb": JOB, "IoSetup.ini": IOSETUP}, args=["cameras.cjb"], usb_sim=True,
             peers=[usb, area, linescan], env={"ZV_GIGE_PORT": str(port)}) as p:
    image = p.main.find(name="Camera image")
    image.wait(lambda n: "Image unavailable" not in n.description and "Camera Not Connected" not in n.description,
               "the USB camera's live picture")

    # The USB camera: shown live, its settings saved with the job.
    dialog = open_properties(p, "Camera 1", "Camera Properties")
    p.wait(lambda: value(dialog, "Camera:") == "1" and value(dialog, "Serial #:") == "5301",
           lambda: "the camera's number and serial: %r %r" % (value(dialog, "Camera:"), value(dialog, "Serial #:")))
    p.wait(lambda: value(dialog, "Firmware version:") != "Not Connected" and
           value(dialog, "Device path:") != "Not Connected", "the connected camera's firmware and path")
    dialog.find(role="label", label="Frame/second:").wait(lambda n: re.match(r"\d+\.\d$", n.name),
                                                          "the frame rate measured")
    p.screenshot("camera-properties-usb", dialog)
    dialog.find(role="check box", name="Companding").click()
    dialog.find(role="check box", name="Save images").click()
    dialog.find(role="text", name="Trigger delay*:").set_text("25")
    vref = dialog.find(role="combo box", label="VRef ADC:")
    choose(p, vref, "6", [str(n) for n in range(8)])
    dialog.find(role="push button", name="OK").click()
    dialog.wait_gone()
    p.wait(lambda: p.main.name.startswith("*"), "the job marked modified")

    # The area-scan camera: a lighting calibration flattens its gradient.
    p.main.find(role="image", name="Camera 2").click()
    image.wait(lambda n: "Image unavailable" not in n.description and "Camera Not Connected" not in n.description,
               "the area-scan camera's picture")
    p.wait(lambda: contrast(p, image) > 40, "the gradient across the area-scan camera's picture")
    dialog = open_properties(p, "Camera 2", "Tavrin GigE Camera Properties")
    p.wait(lambda: value(dialog, "Serial #:") in ("5,302", "5302") and value(dialog, "IP Address:") == AREA,
           lambda: "the area-scan camera's serial and address: %r %r" % (value(dialog, "Serial #:"),
                                                                         value(dialog, "IP Address:")))
    p.wait(lambda: value(dialog, "Mac address:").endswith("14:B6"),
           lambda: "the camera's MAC: %r" % value(dialog, "Mac address:"))
    dialog.find(role="label", label="Frame/second:").wait(lambda n: re.match(r"\d+\.\d$", n.name),
                                                          "the frame rate measured")
    light = dialog.find(role="panel", name="Light Calibration")
    check(not light.find(role="push button", name="Calibrate").enabled, "Calibrate greyed while light is off")
    light.find(role="check box", name="Enable").click()
    light.find(role="push button", name="Calibrate").wait(lambda n: n.enabled, "Calibrate enabled")
    p.screenshot("camera-properties-gige", dialog)
    light.find(role="push button", name="Calibrate").click()
    answer_box(p, "Image calibrated for lighting.", "OK")
    dialog.find(role="push button", name="OK").click()
    answer_box(p, "Lighting calibration has been applied, but hasn't been saved.\n\nAre you sure you want to continue?",
           "Yes")
    dialog.wait_gone()
    p.wait(lambda: contrast(p, image) < 8, "the calibrated picture to be flat")
    p.screenshot("scenario-camera-properties-calibrated", p.main)

    # Its image window and sensor settings reach the camera; the calibration of the old size
    # is refused until it is switched off.
    dialog = open_properties(p, "Camera 2", "Tavrin GigE Camera Properties")
    dialog.find(role="radio button", name="752 x 480").click()
    dialog.find(role="check box", name="Companding").click()
    dialog.find(role="check box", name="Enable LED").click()
    vref = dialog.find(role="combo box", label="VRef ADC:")
    choose(p, vref, "5", [str(n) for n in range(8)])
    since = len(area.lines())
    dialog.find(role="push button", name="Apply").click()
    answer_box(p, "The light calibrated image size does not match the camera image size.\n"
              "    Calibration size: 640 x 480\n    Image size: 752 x 480", "OK")
    check(not any(l.startswith("command window") for l in new_commands(area, since)), "nothing sent after a refusal")
    dialog.find(role="panel", name="Light Calibration").find(role="check box", name="Enable").click()
    dialog.find(role="push button", name="OK").click()
    dialog.wait_gone()
    for sent in ("command stop ", "command window 65537 49283552", "command parameter 44 5", "command parameter 28 3",
                 "command led 0 ", "command free-run "):
        p.wait(lambda: any(l.startswith(sent) for l in new_commands(area, since)),
               "the camera to receive %r: %r" % (sent, new_commands(area, since)))

    # The line-scan camera: its counters, its details, the arrows and the checks.
    dialog = open_properties(p, "Camera 3", "Tavrin GigE 2K Line Scan Camera Properties")
    for caption, shown in (("Encoder Count:", "3"), ("Trigger Count:", "8"), ("Image count:", "9")):
        dialog.find(role="label", label=caption).wait(lambda n: n.name == shown, "%s %s" % (caption, shown))
    dialog.find(role="label", label="UDP Errors:").wait(lambda n: n.name.endswith("%"), "the stream's error rate")
    dialog.activate()
    p.key("ctrl+alt+0")
    details = p.window(role="dialog", name="GigE LS 2k Details:")
    text = details.find(role="text", name="Details")
    text.wait(lambda n: "Trigger Count" in n.text and "UDP Received" in n.text, "the status block and statistics")
    check("UDP Sent" not in text.text, "the details leave out UDP Sent")
    p.screenshot("linescan-details", details)
    details.find(role="push button", name="Close").click()
    details.wait_gone()
    p.screenshot("camera-properties-linescan", dialog)
    start = dialog.find(role="spin button", name="Scan line start pixel:")
    start.set_text("7")
    start.focus()
    p.key("Up")
    start.wait(lambda n: n.text == "9", "7 stepped up to 9")
    pixels = dialog.find(role="spin button", name=re.compile("^Scan line number of pixels:"))
    pixels.set_text("1002")
    pixels.focus()
    p.key("Down")
    pixels.wait(lambda n: n.text == "1000", "1002 cut to 1000")
    lines = dialog.find(role="spin button", name=re.compile("^Number of scan line:"))
    lines.set_text("0")
    dialog.find(role="push button", name="Apply").click()
    answer_box(p, "Invalid number of scan lines.\n\nThe number of scan lines must be non negative\n"
              "and evenly divisible by 4.", "OK")
    lines.set_text("480")
    since = len(linescan.lines())
    dialog.find(role="push button", name="Apply").click()
    p.wait(lambda: any(l.startswith("command window") for l in new_commands(linescan, since)),
           "the new settings sent to the line-scan camera")
    dialog.find(role="push button", name="Cancel").click()
    dialog.wait_gone()

    p.main.activate()
    p.key("ctrl+s")
    p.wait(lambda: not p.main.name.startswith("*"), "the job saved")
    job = p.read("cameras.cjb")
    sections = re.split(r"\[Camera\.\d\]", job)
    check(all(k in sections[1] for k in ("Companding=1", "VRef=6", "SaveImages=1", "TriggerDealy=25")),
          "the USB camera's settings in the job:\n%s" % sections[1])
    check(all(k in sections[2] for k in ("ImageSize=1", "Companding=1", "VRef=5", "EnableLED=0", "LC.Enable=0")),
          "the area-scan camera's settings in the job:\n%s" % sections[2])
    check(all(k in sections[3] for k in ("Det.StartPixel=8", "Det.NumPixels=1000", "Det.NumScanLines=480")),
          "the line-scan camera's window in the job:\n%s" % sections[3])

    # SIGTERM with a property dialog open.
    open_properties(p, "Camera 3", "Tavrin GigE 2K Line Scan Camera Properties")
    check(p.terminate() == 0, "SIGTERM with the properties open ends with status 0")
