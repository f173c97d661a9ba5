"""What the scenarios with a simulated triggered USB camera share: the job of one such
camera with the tool sections given, and a trigger of the camera that is repeated until
the camera is armed and takes it, and the camera plugged in again with a picture of its
own."""
import os
import re

from zvscenario import ScenarioError


def camera_job(serial, tools=""):
    """A job of one triggered USB camera with the serial and the tool sections given."""
    count = tools.count("Tool.Type=")
    return ("[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=1\r\n"
            "[Camera.0]\r\nType=0\r\nNumber=1\r\nTrigger=1\r\nSerial=%d\r\nDecode=1\r\nSearchRectInTools=1\r\n"
            "NumTools=%d\r\n%s" % (serial, count, tools))


def add_tool(p, item):
    """The camera panel's Add Tool > the item ("Add Data Matrix tool"), chosen with the
    pointer once the item is enabled."""
    p.main.find(role="push button", name="Add Tool").click("ShowMenu")
    entry = p.find(role="menu item", name=item)
    entry.wait(lambda n: n.enabled, "%s to be enabled" % item)
    entry.mouse_click()


def fire(p, camera, text=""):
    """One trigger of the camera (with a picture of the code when text is given, else its
    next picture), repeated until the camera is armed and takes it."""
    command = "trigger 6 " + text if text else "trigger 6"

    def fired():
        before = len(camera.lines())
        camera.send(command)
        p.wait(lambda: any(re.match(r"(fired|not armed|error)", line) for line in camera.lines()[before:]),
               "the camera's answer")
        return any(line.startswith("fired") for line in camera.lines()[before:])
    p.wait(fired, "the camera to fire")


def serve_picture(p, camera, log, serial, name, picture):
    """Camera 1, connected once (its line in the Log list `log`), is unplugged, given the
    picture (PGM bytes) as the one picture of its folder and plugged in again; returns once
    the program has connected it again and the camera serves that picture."""
    connected = "Camera connected. Serial #: %d" % serial
    log.wait(lambda n: any(line.startswith(connected) for line in n.items()), "the camera to connect")
    camera.stop()
    # The program must see the camera gone before it comes back, or it misses the replug.
    thumb = p.main.find(role="image", name="Camera 1")
    thumb.wait(lambda n: "Camera Not Connected" in n.description, "the thumbnail to say the camera is gone")
    with open(os.path.join(p.usb_folder, name), "wb") as f:
        f.write(picture)
    camera.start(p.folder, p.usb_folder)
    log.wait(lambda n: len([line for line in n.items() if line.startswith(connected)]) >= 2,
             "the camera to connect again")
    if not any("serving 1 image" in line for line in camera.lines()):
        raise ScenarioError("the camera does not serve %s: %r" % (name, camera.lines()))
