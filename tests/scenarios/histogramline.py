# The camera panel's intensity histogram in a scenario: a simulated USB camera serving a
# known picture (its grey-value counts known here), a job with one Data Matrix tool of
# threshold 120, and the histogram read and operated the operator's way (its description,
# the pointer over a bin, the context menu).
import os
import re
from collections import Counter

from gi.repository import Atspi

import zvscenario
from zvscenario import Peer

JOB = ("[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=1\r\n"
       "[Camera.0]\r\nType=0\r\nNumber=1\r\nTrigger=0\r\nSerial=4701\r\nDecode=0\r\nNumTools=1\r\n"
       "[Camera.0.Tool.0]\r\nTool.Type=0\r\nTool.Name=Code\r\nTool.DecodeTimeout=200\r\n"
       "DM.ThresholdType=0\r\nDM.Threshold=120\r\n")


def picture():
    """640 x 480: paper of grey 180 with a dark block of 40 and a band of 100 above a ramp
    of every grey value."""
    rows = []
    for y in range(480):
        if y < 300:
            rows.append(bytes(40 if 100 <= x < 300 and 50 <= y < 150 else 180 for x in range(640)))
        elif y < 350:
            rows.append(bytes([100] * 640))
        else:
            rows.append(bytes(x * 256 // 640 for x in range(640)))
    return b"".join(rows)


PIXELS = picture()
COUNTS = Counter(PIXELS)
PEAK, PEAK_COUNT = COUNTS.most_common(1)[0]


class PictureCamera(Peer):
    """The simulated camera serving the known picture from its folder."""

    def start(self, folder, usb_folder):
        with open(os.path.join(usb_folder, "picture.pgm"), "wb") as f:
            f.write(b"P5\n640 480\n255\n" + PIXELS)
        super().start(folder, usb_folder)


def number(text):
    return int(re.sub(r"\D", "", text))


def pointer(x, y, what="abs"):
    Atspi.generate_mouse_event(int(x), int(y), what)


def described(node):
    """View, peak grey value, its count and the total from the histogram's description."""
    m = re.match(r"(Percent|Logarithmic) view; peak at grey value (\d+): ([\d\D]+?) of ([\d\D]+?) pixels",
                 node.description or "")
    return (m.group(1), int(m.group(2)), number(m.group(3)), number(m.group(4))) if m else None


def popup_at(p, x, y):
    """Whether a pop-up window of the program (a context menu) is shown below the point's
    right and bottom. Qt leaves pop-up menus of plain widgets off the accessibility bus, so
    the display tells."""
    return zvscenario._x11.popup_at(p.process.pid, x, y)


def context_menu(p, histogram, downs):
    """Right-click on the histogram, then the menu's item `downs` steps down chosen with the
    keyboard (1: "Percent view", 2: "Logarithmic view", 3: "Full window")."""
    x, y, w, h = histogram.extents
    cx, cy = x + w // 2, y + h // 3
    for attempt in range(3):
        # The pointer comes in from outside, as a hand moves it, then clicks.
        pointer(x - 10, y - 10)
        pointer(cx - 3, cy - 3)
        pointer(cx, cy)
        pointer(cx, cy, "b3c")
        try:
            p.wait(lambda: popup_at(p, cx, cy), "the histogram's context menu", timeout=10 if attempt < 2 else None)
            break
        except zvscenario.ScenarioError:
            if attempt == 2:
                raise
    for _ in range(downs):
        p.key("Down")
    p.key("Return")
    p.wait(lambda: not popup_at(p, cx, cy), "the context menu to close")
