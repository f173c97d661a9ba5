#!/usr/bin/python3
# The camera panel's intensity histogram of a simulated USB camera's known picture: its
# counts read through the window's description (the peak grey value with its count, the
# tool's threshold), View > Intensity Histogram hiding and showing it with the item's check
# following, the context menu switching between the percent and the logarithmic view (kept
# in ZVSystem.cfg), the pointer over a bin reading its grey value, count and share in the
# status bar, and SIGTERM with it open ending the program with status 0.
import ctypes
import os
import re
from collections import Counter

from gi.repository import Atspi

import zvscenario
from zvscenario import Peer, Program, check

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
    x11 = zvscenario._x11
    for window in x11._top_levels():
        a = zvscenario._XWindowAttributes()
        if not x11.x.XGetWindowAttributes(x11.dpy, window, ctypes.byref(a)):
            continue
        if a.map_state == 2 and a.override_redirect and x11._pid(window) == p.process.pid and \
                a.x <= x + 2 and a.y <= y + 2 and x < a.x + a.width and y < a.y + a.height:
            return True
    return False


def context_menu(p, histogram, downs):
    """Right-click on the histogram, then the menu's item `downs` steps down chosen with the
    keyboard (1: "Percent view", 2: "Logarithmic view")."""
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


camera = PictureCamera("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", "4701")
with Program(files={"histogram.cjb": JOB}, args=["histogram.cjb"], usb_sim=True, peers=[camera]) as p:
    histogram = p.main.find(name="Intensity Histogram")
    check(PEAK == 180 and COUNTS[40] > 20000, "the picture's own counts: %r" % COUNTS.most_common(3))
    histogram.wait(lambda n: described(n) == ("Logarithmic", PEAK, PEAK_COUNT, 640 * 480),
                   "the histogram of the camera's picture (peak %d: %d pixels)" % (PEAK, PEAK_COUNT))
    check("threshold 120" in histogram.description, "the tool's threshold line: %r" % histogram.description)

    # View > Intensity Histogram: checked while shown; hides and shows it.
    popup = p.open_menu("View")
    item = popup.find(name="Intensity Histogram")
    check(item.enabled and item.checked, "the item is enabled and checked on the Camera tab")
    p.key("Escape")
    popup.wait_gone()
    p.menu("View", "Intensity Histogram")
    p.wait(lambda: not p.main.exists(name="Intensity Histogram"), "the histogram to be hidden")
    popup = p.open_menu("View")
    check(not popup.find(name="Intensity Histogram").checked, "the item unchecked while hidden")
    p.key("Escape")
    popup.wait_gone()
    p.menu("View", "Intensity Histogram")
    histogram = p.main.find(name="Intensity Histogram")
    histogram.wait(lambda n: described(n) is not None and described(n)[1:] == (PEAK, PEAK_COUNT, 640 * 480),
                   "the histogram shown again with its counts")

    # The context menu: the percent view, then the logarithmic view again.
    context_menu(p, histogram, 1)
    histogram.wait(lambda n: (described(n) or ("",))[0] == "Percent", "the percent view")
    p.screenshot("histogram-percent", histogram)

    # The pointer over the bin of the dark block: grey 40, its count and share.
    x, y, w, h = histogram.extents
    status = p.main.find(role="status bar", name="Status bar")
    # The plot's left edge: the frame (15 + 256 wide in the percent view) centred.
    plot_left = x + (w - 271) // 2 + 15
    pointer(plot_left + 40, y + h // 3)
    pointer(plot_left + 41, y + h // 3)
    pointer(plot_left + 40, y + h // 3)

    def readout():
        m = re.match(r"Intensity: +(\d+) +# of pixels: +([\d\D]+?) +% of pixels: +([\d.]+)$", status.description or "")
        return (int(m.group(1)), number(m.group(2)), m.group(3)) if m else None
    status.wait(lambda n: readout() and readout()[0] == 40, "the readout of grey 40 in the status bar")
    check(readout() == (40, COUNTS[40], "%.1f" % (COUNTS[40] * 100.0 / (640 * 480))),
          "grey 40's count and share: %r (expected %d)" % (readout(), COUNTS[40]))
    pointer(x - 20, y - 20)
    status.wait(lambda n: not (n.description or "").startswith("Intensity:"), "the readout to go with the pointer")

    context_menu(p, histogram, 2)
    histogram.wait(lambda n: (described(n) or ("",))[0] == "Logarithmic", "the logarithmic view")
    p.screenshot("histogram", p.main)
    p.screenshot("histogram-graph", histogram)
    context_menu(p, histogram, 1)
    histogram.wait(lambda n: (described(n) or ("",))[0] == "Percent", "the percent view again")

    # SIGTERM with the histogram open: a clean end, the view kept for the next start.
    status_code = p.terminate()
    check(status_code == 0, "SIGTERM ends the program with 0, not %r" % status_code)
    config = p.read("ZVSystem.cfg", encoding="latin-1")
    check(re.search(r"^Intensities\.Percent=1\s*$", config, re.M), "the percent view kept:\n%s" % config)
    check(re.search(r"^Intensities\.Shown=1\s*$", config, re.M), "the histogram kept shown:\n%s" % config)
