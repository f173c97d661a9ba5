#!/usr/bin/python3
# A new line engineer's first hour, in one run, on a desktop with a window manager: the
# first start on an empty folder (the box about the line files it created, over the main
# window), the login with one Enter, a new job, a simulated USB camera added, a Data Matrix
# tool, the Internal trigger and a read whose Score is "-" (the tool does not grade), Save
# As "job1", the window maximised, exit; then a restart that brings the window back
# maximised, and File > Open finding job1.cjb and opening it.
import os

os.environ.setdefault("ZV_SCENARIO_WM", "openbox")
os.environ.setdefault("ZV_SCENARIO_SCREEN", "1600x1000x24")
from cameraline import add_tool  # noqa: E402
from firststart import answer_line_stop, created_box  # noqa: E402
from zvscenario import Peer, Program, check  # noqa: E402

SERIAL = 3181
# The Data Matrix symbol of "ZV1" (10 x 10 modules, '#' dark), drawn into the camera's
# picture with 8-pixel modules.
SYMBOL = ["#.#.#.#.#.",
          "#.#.#.#.##",
          "#.#.#.##..",
          "#####.#.##",
          "##...#..#.",
          "##...#..##",
          "#..#..#...",
          "#.....####",
          "##.##..#..",
          "##########"]


def code_picture(module=8, width=640, height=480):
    """A 640 x 480 binary PGM: the symbol, centred, dark on light paper."""
    size = module * len(SYMBOL)
    left, top = (width - size) // 2, (height - size) // 2
    pixels = bytearray([235]) * (width * height)
    for r, row in enumerate(SYMBOL):
        for c, mark in enumerate(row):
            if mark == "#":
                for y in range(top + r * module, top + (r + 1) * module):
                    pixels[y * width + left + c * module:y * width + left + (c + 1) * module] = bytes([20]) * module
    return b"P5\n%d %d\n255\n" % (width, height) + bytes(pixels)


class CameraWithCode(Peer):
    """The simulated USB camera, its folder holding the picture of the code."""

    def start(self, folder, usb_folder):
        with open(os.path.join(usb_folder, "code.pgm"), "wb") as f:
            f.write(code_picture())
        super().start(folder, usb_folder)


def log_in(p, name=None):
    """The Operator Login: the name typed (or the one offered) and one Enter."""
    login = p.window(role="dialog", name="Operator Login")
    p.wait(lambda: p.owned_by(login, p.main), "the login to belong to the main window")
    edit = login.find(role="text")
    if name is not None:
        edit.set_text(name)
    edit.focus()
    p.key("Return")
    login.wait_gone()


camera = CameraWithCode("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", str(SERIAL))
with Program(defaults=False, usb_sim=True, peers=[camera]) as p:
    # The first start: the box over the main window, the default line's E-stop (its
    # controller on the first serial port does not answer), then the login.
    if not created_box(p, "first-hour-1-first-start"):
        answer_line_stop(p)
    log_in(p, "Ann Miller")
    p.main.find(role="label", name="Ann Miller")

    # A new job with the camera and a Data Matrix tool.
    p.menu("File", "New")
    p.wait(lambda: p.main.name == "Untitled - Zentrova", "a new untitled job")
    p.menu("Camera", "Add Camera...")
    dialog = p.window(role="dialog", name="Add Camera")
    dialog.find(name="Preview").wait(lambda n: "Live image" in n.description, "the camera's live preview")
    dialog.find(role="push button", name=">> Assign >>").click()
    p.main.find(role="image", name="Camera 1")
    dialog.find(role="push button", name="Exit").click()
    dialog.wait_gone()
    p.main.find(role="page tab", name="Camera").click()
    add_tool(p, "Add Data Matrix tool")
    sheet = p.window(role="dialog", name="Data Matrix Tool")
    # The longest time-out the page allows: a busy machine can use up the default.
    sheet.find(role="text", name="Decode timeout (ms):").set_text("1000")
    sheet.find(role="push button", name="OK").click()
    sheet.wait_gone()

    # The Internal trigger: the camera delivers pictures by itself and the tool reads them.
    p.main.find(role="radio button", name="Internal").mouse_click()
    tools = p.main.find(role="table", name="Tools")
    tools.wait(lambda n: n.row_count() == 1 and n.cell(0, 3) == "ZV1", "the tool's read of ZV1")
    tools.wait(lambda n: n.cell(0, 5) == "-", lambda: "the Score of a tool that does not grade: %r" % tools.rows())
    p.screenshot("first-hour-2-read", p.main)

    # Save As "job1": written as job1.cjb.
    p.menu("File", "Save")
    save = p.window(role="dialog", name="Save As")
    save.find(role="text", name="File name:").set_text(p.path("job1"))
    save.find(role="push button", name="Save").click()
    save.wait_gone()
    p.wait(lambda: p.main.name == "job1.cjb - Zentrova", "the saved job's name in the title")
    p.wait(lambda: p.exists_file("job1.cjb"), lambda: "the job file job1.cjb: %s" % sorted(p.files_now()))

    p.maximize(p.main)
    p.menu("File", "Exit")
    check(p.wait_exit() == 0, "the program ends with status 0:\n" + p.stderr[-3000:])

    # The next start: the window maximised again, the operator offered, the job found.
    p.restart()
    answer_line_stop(p)
    log_in(p)
    p.main.find(role="label", name="Ann Miller")
    p.wait(lambda: p.maximized(p.main), "the main window maximised again")
    p.menu("File", "Open...")
    dialog = p.window(role="dialog", name="Open")
    dialog.find(name="job1.cjb").mouse_click()
    dialog.find(role="text", name="File name:").wait(lambda n: n.text == "job1.cjb", "job1.cjb picked")
    dialog.find(role="push button", name="Open").click()
    dialog.wait_gone()
    p.wait(lambda: p.main.name == "job1.cjb - Zentrova", "job1.cjb opened")
    p.main.find(role="image", name="Camera 1")
    p.screenshot("first-hour-3-restart")
