#!/usr/bin/python3
# The camera image window with the cameras that are not on USB:
# - a simulated network area-scan camera and a simulated network 2K line-scan camera, both
#   streaming to the program's one image port, each show the picture they serve: the grey
#   value the status bar reads under the pointer and the pixels on the screen are the
#   camera's gradient at that point (60 + x * 160 / width), for each camera in turn;
# - an external code reader on a pseudo-terminal: its reads are written over the window,
#   a good read in the pass colour, the reader's misread code in the fail colour.
import socket

from PIL import ImageGrab

from readerline import CONFIG, ReaderLine, line_settings, reader_job
from zvscenario import Peer, Program, ScenarioError, _free_port, _session, check

AREA, LINESCAN, CONTROLLER = "127.0.57.2", "127.0.57.3", "127.0.57.10"
LS_WIDTH, LS_HEIGHT = 1024, 400

JOB = ("[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=2\r\n"
       "[Camera.0]\r\nType=2\r\nNumber=1\r\nTrigger=0\r\nSerial=5701\r\nImageSize=0\r\nNumTools=0\r\n"
       "[Camera.1]\r\nType=3\r\nNumber=2\r\nTrigger=0\r\nSerial=5702\r\nDet.StartPixel=0\r\n"
       "Det.NumPixels=%d\r\nDet.NumScanLines=%d\r\nNumTools=0\r\n" % (LS_WIDTH, LS_HEIGHT))
IOSETUP = "[Version]\r\n[GigE Cameras]\r\nIP.1=%s\r\nIP.2=%s\r\n" % (AREA, LINESCAN)


def served(x, width):
    """The grey value the simulated camera serves in image column x (counted from 0)."""
    return 60 + (x * 160) // width


def readout(p, image, fx, fy):
    """Moves the pointer over the image window at that fraction of its size and returns the
    status bar's (x, y, grey) and the screen position of the pointer."""
    x, y, w, h = image.extents
    px, py = x + int(w * fx), y + int(h * fy)
    match = p.status_under_pointer(px, py, r"Point: *(\d+), *(\d+)     Intenisty= *(\d+)$")
    return tuple(int(g) for g in match.groups()), (px, py)


def check_picture(p, image, width, what):
    """The readout and the screen agree with the served gradient at three points."""
    for fx in (0.2, 0.5, 0.8):
        (x, y, grey), (px, py) = readout(p, image, fx, 0.5)
        check(1 <= x <= width, "%s: the point %d inside the picture" % (what, x))
        # The readout counts from 1; the served picture from 0.
        check(grey == served(x - 1, width),
              "%s: grey %d at x=%d, the camera serves %d" % (what, grey, x, served(x - 1, width)))
        # At 100 % the screen pixel under the pointer is the camera's pixel, once the window
        # has painted the selected camera's picture (a loaded machine paints late).
        def screen_pixel():
            return ImageGrab.grab(xdisplay=_session.display).getpixel((px, py))

        def painted():
            return all(abs(c - grey) <= 1 for c in screen_pixel()[:3])
        try:
            p.wait(painted, "the screen to show the camera's grey %d at x=%d" % (grey, x))
        except ScenarioError:
            raise ScenarioError("%s: the screen shows %r where the camera's grey is %d"
                                % (what, screen_pixel(), grey))


def live(n):
    return all(t not in n.description for t in ("Image unavailable", "Camera Not Connected", "Emulator"))


port = _free_port(socket.SOCK_DGRAM)
# Both network cameras on one port number: the program takes every camera's images on one.
control = _free_port(socket.SOCK_STREAM)
area = Peer("sim_network_camera", "--address", AREA, "--discovery-port", port, "--kind", "2", "--serial", "5701",
            "--control-port", control)
linescan = Peer("sim_network_camera", "--address", LINESCAN, "--discovery-port", port, "--kind", "3",
                "--serial", "5702", "--width", LS_WIDTH, "--height", LS_HEIGHT, "--control-port", control)
with Program(files={"network.cjb": JOB, "IoSetup.ini": IOSETUP}, args=["network.cjb"], peers=[area, linescan],
             env={"ZV_GIGE_PORT": str(port)}) as p:
    image = p.main.find(name="Camera image")
    p.menu("View", "Camera Zoom", "100%")
    for thumbnail, width, shot in (("Camera 1", 640, "camera-image-gige"),
                                   ("Camera 2", LS_WIDTH, "camera-image-linescan")):
        p.main.find(role="image", name=thumbnail).click()
        p.main.find(role="image", name=thumbnail).wait(lambda n: n.has_state("selected"), "%s selected" % thumbnail)
        image.wait(live, "%s's live picture" % thumbnail)
        p.wait(lambda: [n.name for n in p.main.find_all(role="label") if n.description == "Camera number"]
               == [thumbnail.split()[1]], "the panel to show %s" % thumbnail)
        check_picture(p, image, width, thumbnail)
        p.screenshot(shot, p.main)


# The external reader: its reads drawn over the image window.
class ExternalLine(ReaderLine):
    def __init__(self, address):
        super().__init__(address)
        self.files = {"Settings.ini": line_settings(address, 4), "IoSetup.ini": "[Version]\r\n",
                      "line.cjb": reader_job(self.reader, "Reader", 0), "ZentrovaSettings.cfg": CONFIG}


def colour_count(node, rgb):
    x, y, w, h = node.extents
    shot = ImageGrab.grab(xdisplay=_session.display).crop((x, y, x + w, y + h)).convert("RGB")
    return sum(1 for pixel in shot.getdata() if all(abs(a - b) <= 8 for a, b in zip(pixel, rgb)))


PASS, FAIL = (0, 204, 0), (255, 0, 0)
line = ExternalLine(CONTROLLER)
with line.program() as p:
    line.linked(p)
    image = p.main.find(name="Camera image")
    image.wait(lambda n: "Image unavailable" not in n.description, "the external camera selected")
    check(colour_count(image, PASS) == 0 and colour_count(image, FAIL) == 0, "nothing read yet")
    for text, expected, colour, other in (("ABC123", 'Read: "ABC123"', PASS, FAIL),
                                          ("NOREAD", 'Read: "NOREAD"', FAIL, PASS),
                                          ("XY-42 7", 'Read: "XY-42 7"', PASS, FAIL)):
        line.shift(p)
        line.read(p, text)
        image.wait(lambda n: expected in n.description, "%r over the picture: %r" % (expected, image.description))
        p.wait(lambda: colour_count(image, colour) > 50 and colour_count(image, other) == 0,
               "%r drawn in its colour, not in the other" % expected)
        if text == "ABC123":
            p.screenshot("camera-image-external", p.main)
    check(p.terminate() == 0, "SIGTERM ends the program cleanly")
