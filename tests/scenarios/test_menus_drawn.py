#!/usr/bin/python3
# Menus as an operator sees them: the camera panel's Add Tool menu shows every item's
# label whole, clear of the menu's right edge, and the File menu draws its recent-job
# items like their neighbours, on the icon gutter, not as a white box across it: the
# greyed "Recent File" placeholder of a fresh profile, and the job opened at start-up.
# The checks read the pixels of the menus on the screen, where the fault showed.
import re

from PIL import Image

from cameraline import camera_job
from zvscenario import Peer, Program, check

SERIAL = 5131


def picture(p, name, node):
    """The node's area on the screen, and the node's top-left on the display."""
    x, y, _, _ = node.extents
    return Image.open(p.screenshot(name, node)).convert("RGB"), x, y


def area_colours(image, left, top, right, bottom):
    return {image.getpixel((x, y)) for x in range(left, right) for y in range(top, bottom)}


def check_recent_item(p, name, enabled):
    """The File menu's recent-job item of the name sits on the gutter like its neighbours."""
    menu = p.open_menu("File")
    recent = menu.find(role="menu item", name=name)
    check(recent.enabled == enabled, "%r enabled: %r" % (recent.name, recent.enabled))
    image, left, top = picture(p, "file-menu-%s" % ("recent-job" if enabled else "no-recent-job"), menu)

    def gutter(item):
        x, y, w, h = item.extents
        return image.getpixel((x - left + 3, y - top + h // 2))
    for neighbour in ("I/O Timing...", "Exit"):
        check(gutter(recent) == gutter(menu.find(role="menu item", name=neighbour)),
              "the gutter of %r %r like that of %r" % (recent.name, gutter(recent), neighbour))
    p.key("Escape")


camera = Peer("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", str(SERIAL))
with Program(files={"menus.cjb": camera_job(SERIAL)}, args=["menus.cjb"], usb_sim=True, peers=[camera]) as p:
    p.main.find(role="page tab", name="Camera").click()
    add = p.main.find(role="push button", name="Add Tool")
    add.wait(lambda n: n.enabled, "Add Tool usable with the camera")
    add.click("ShowMenu")
    first = p.find(role="menu item", name="Add Data Matrix tool")
    popup = first.parent()
    items = popup.find_all(role="menu item")
    check(len(items) == 7, "the seven kinds: %r" % [i.name for i in items])
    image, left, top = picture(p, "add-tool-menu", popup)
    for item in items:
        x, y, w, h = item.extents
        x, y = x - left, y - top
        # The last columns before the item's edge hold only the item's ground.
        margin = area_colours(image, x + w - 8, y + 3, x + w - 2, y + h - 3)
        check(len(margin) == 1, "%r drawn up to the menu's edge: %r" % (item.name, sorted(margin)[:4]))
    p.key("Escape")
    popup.wait(lambda n: not n.showing, "the Add Tool menu to close")

    check_recent_item(p, re.compile(r"^1 .*menus\.cjb$"), True)

with Program() as p:
    check_recent_item(p, "Recent File", False)
