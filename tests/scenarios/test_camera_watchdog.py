#!/usr/bin/python3
# The USB camera watchdog: a triggered camera that stays plugged in but never acknowledges
# its arm request is named by its serial number in "It appears that cameras are not
# responding." once its driver has reported it; a camera that answers is not named.
from zvscenario import Peer, Program, check

JOB = """[General]\r
Sig=CameraJobSig\r
FileVersion=4\r
NumCameras=2\r
[Camera.0]\r
Type=0\r
Number=1\r
Trigger=1\r
Serial=3101\r
NumTools=0\r
[Camera.1]\r
Type=0\r
Number=2\r
Trigger=0\r
Serial=3102\r
Decode=0\r
NumTools=0\r
"""

MESSAGE = ("It appears that cameras are not responding.\nSerial numbers: 3101\n\n"
           "Please disconnect and reconnect all cameras.")

silent = Peer("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", "3101", "--refuse-commands", "1")
working = Peer("sim_usb_camera", "@USB@", "--name", "cam2", "--serial", "3102")
with Program(files={"watchdog.cjb": JOB}, args=["watchdog.cjb"], usb_sim=True, peers=[silent, working]) as p:
    thumb = p.main.find(role="image", name="Camera 2")
    thumb.wait(lambda n: "Image unavailable" not in n.description, "camera 2's pictures")
    # The driver gives the arm request its transfer time before it reports the camera; the
    # watchdog names it once the report is 3 seconds old.
    box = p.window(role="alert")
    labels = [label.name for label in box.find_all(role="label")]
    check(MESSAGE in labels, "the watchdog's message names camera 3101 only:\n%s" % box.dump())
    p.screenshot("scenario-camera-watchdog", box)
    box.find(role="push button", name="OK").click()
    box.wait_gone()
    check(p.main.exists(role="image", name="Camera 1"), "the silent camera keeps its thumbnail")
