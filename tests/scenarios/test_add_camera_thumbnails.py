#!/usr/bin/python3
# The thumbnail strip after Camera > Add Camera... at 1280 x 800 under a window manager,
# the main window at its first size: a job whose camera 1 is an external code reader (it
# has read "ZV85"), and two network cameras found by discovery made cameras 2 and 3
# (Assign, Assign, Exit). The three thumbnails are taller than the strip: camera 3, added
# last, shows whole; the wheel over the thumbnails brings camera 1 back whole, with its
# number and its read, and the strip's arrow camera 3 again, a few steps each; every
# thumbnail lies within the strip's width. Maximised, the same with the arrow up and the
# wheel down. Camera 3 removed, cameras 1 and 2 both lie inside the strip with nothing left
# to scroll.
import os
import socket

os.environ.setdefault("ZV_SCENARIO_WM", "openbox")
os.environ.setdefault("ZV_SCENARIO_SCREEN", "1280x800x24")

from mainwindow_common import answer_box  # noqa: E402
from readerline import CONFIG, reader_job  # noqa: E402
from zvscenario import Atspi, Peer, Program, _free_port, _log, check  # noqa: E402

AREA, SECOND = "127.0.211.2", "127.0.211.3"
# The most steps a scroll may take to bring a thumbnail whole into the strip (each
# thumbnail is about 250 pixels tall).
MOST_STEPS = 15

master, slave = os.openpty()
port = _free_port(socket.SOCK_DGRAM)
control = _free_port(socket.SOCK_STREAM)
cameras = [Peer("sim_network_camera", "--address", address, "--discovery-port", port, "--kind", "2",
                "--serial", serial, "--control-port", control)
           for address, serial in ((AREA, "21102"), (SECOND, "21103"))]
# An empty "GigE Cameras" section: the cameras that discovery finds are taken and written there.
files = {"line.cjb": reader_job(os.ttyname(slave), "Reader", 0), "ZentrovaSettings.cfg": CONFIG,
         "IoSetup.ini": "[Version]\r\n[GigE Cameras]\r\n"}


def inside(node, pane):
    x, y, w, h = node.extents
    px, py, pw, ph = pane.extents
    return px <= x and py <= y and x + w <= px + pw and y + h <= py + ph


def within_width(node, pane):
    x, y, w, h = node.extents
    px, py, pw, ph = pane.extents
    return px <= x and x + w <= px + pw


def arrow(bar, up):
    """A click on the scroll bar's arrow at its top (up) or bottom end."""
    def click():
        x, y, w, h = bar.extents
        at = (x + w // 2, y + w // 2 if up else y + h - 1 - w // 2)
        _log("click the arrow %s of %r at %d,%d" % ("up" if up else "down", bar, at[0], at[1]))
        Atspi.generate_mouse_event(at[0], at[1], "b1c")
        bar.program._after_action("arrow-%s" % ("up" if up else "down"))
    return click


def scroll_to(p, bar, thumb, pane, step, means):
    """Steps the strip until the thumbnail lies whole inside it; each step must move it."""
    for steps in range(MOST_STEPS + 1):
        if inside(thumb, pane):
            return steps
        before = bar.value
        step()
        p.wait(lambda: bar.value != before, "%s to scroll the strip (at %s)" % (means, before))
    check(inside(thumb, pane), "%s whole in the strip %r after %d steps of %s: %r"
          % (thumb.name, pane.extents, MOST_STEPS, means, thumb.extents))


def thumbnails(p, count):
    return [p.main.find(role="image", name="Camera %d" % n) for n in range(1, count + 1)]


with Program(files=files, args=["line.cjb"], peers=cameras, env={"ZV_GIGE_PORT": str(port)}) as p:
    camera1 = p.main.find(role="image", name="Camera 1")
    os.write(master, b"ZV85\r\n")
    camera1.wait(lambda n: 'Read: "ZV85"' in n.description, "camera 1's read on its thumbnail")

    p.menu("Camera", "Add Camera...")
    dialog = p.window(role="dialog", name="Add Camera")
    combo = dialog.find(role="combo box", label="Camera:")
    for number in (2, 3):
        combo.wait(lambda n: n.name in (AREA, SECOND), "a network camera offered: %r" % combo.name)
        dialog.find(role="push button", name=">> Assign >>").click()
        p.main.find(role="image", name="Camera %d" % number)
    dialog.find(role="push button", name="Exit").click()
    dialog.wait_gone()

    pane = p.main.find(name="Cameras")
    bar = p.main.find(role="scroll bar", name="Camera thumbnails")
    one, two, three = thumbnails(p, 3)
    p.wait(lambda: three.extents[1] > one.extents[1],
           lambda: "camera 3 %r below camera 1 %r" % (three.extents, one.extents))
    p.wait(lambda: all(within_width(thumb, pane) for thumb in (one, two, three)),
           lambda: "the thumbnails %r within the strip's width %r" % ([t.extents for t in (one, two, three)],
                                                                     pane.extents))
    p.wait(lambda: inside(three, pane), "camera 3, added last, whole in the strip: %r in %r"
           % (three.extents, pane.extents))
    p.screenshot("add-camera-thumbnails-added", p.main)

    scroll_to(p, bar, one, pane, lambda: two.wheel(up=True), "the wheel over camera 2")
    check(inside(two, pane), "camera 2 whole below camera 1: %r" % (two.extents,))
    check('Read: "ZV85"' in one.description, "camera 1 shows its read: %r" % one.description)
    p.screenshot("add-camera-thumbnails-first", p.main)
    scroll_to(p, bar, three, pane, arrow(bar, up=False), "the arrow down")

    p.maximize(p.main)
    scroll_to(p, bar, one, pane, arrow(bar, up=True), "the arrow up")
    scroll_to(p, bar, three, pane, lambda: two.wheel(up=False), "the wheel down over camera 2")
    p.screenshot("add-camera-thumbnails-maximised", p.main)
    p.maximize(p.main, on=False)

    # Camera 3 removed: the two left fit the strip.
    three.click()
    three.wait(lambda n: n.has_state("selected"), "camera 3 selected")
    p.menu("Camera", "Remove Camera...")
    answer_box(p, "Are you sure you want to remove camera 3?", "Yes")
    p.wait(lambda: not p.main.exists(role="image", name="Camera 3"), "camera 3's thumbnail to go")
    one, two = thumbnails(p, 2)
    p.wait(lambda: inside(one, pane) and inside(two, pane),
           "cameras 1 and 2 whole in the strip %r: %r %r" % (pane.extents, one.extents, two.extents))
    p.wait(lambda: bar._fresh().get_maximum_value() == 0,
           lambda: "nothing left to scroll: %r" % bar._fresh().get_maximum_value())
    p.screenshot("add-camera-thumbnails-removed", p.main)
