"""What the scenarios with a simulated triggered USB camera share: the job of one such
camera with the tool sections given, and a trigger of the camera that is repeated until
the camera is armed and takes it."""
import re


def camera_job(serial, tools=""):
    """A job of one triggered USB camera with the serial and the tool sections given."""
    count = tools.count("Tool.Type=")
    return ("[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=1\r\n"
            "[Camera.0]\r\nType=0\r\nNumber=1\r\nTrigger=1\r\nSerial=%d\r\nDecode=1\r\nSearchRectInTools=1\r\n"
            "NumTools=%d\r\n%s" % (serial, count, tools))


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
