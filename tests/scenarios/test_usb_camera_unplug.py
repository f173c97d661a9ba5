#!/usr/bin/python3
# A simulated USB camera unplugged and plugged in again: its thumbnail says "Camera Not
# Connected" while it is gone and shows pictures again once it is back.
from zvscenario import Peer, Program

camera = Peer("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", "3101")
with Program(copy=["three-cameras.cjb"], args=["three-cameras.cjb"], usb_sim=True,
             peers=[camera]) as p:
    thumb = p.main.find(role="image", name="Camera 1")
    thumb.wait(lambda n: "Image unavailable" not in n.description and "Camera Not Connected" not in n.description,
               "camera 1's pictures")
    camera.stop()
    thumb.wait(lambda n: "Camera Not Connected" in n.description, "the thumbnail to say the camera is gone")
    p.screenshot("scenario-camera-unplugged", thumb)
    camera.start(p.folder, p.usb_folder)
    thumb.wait(lambda n: "Camera Not Connected" not in n.description, "the thumbnail to show the camera back")
    p.find(role="page tab", name="Log").click()
    log = p.main.find(role="list", name="Log")
    log.wait(lambda n: len([l for l in n.items() if l.startswith("Camera connected. Serial #: 3101")]) == 2,
             lambda: "the camera connected twice:\n%s" % "\n".join(log.items()))
