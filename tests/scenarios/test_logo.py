#!/usr/bin/python3
# A logo tool set up the way an operator does it, on a job with a simulated USB camera whose
# pictures show a logo (a dark ring with a bar and stripes on light paper) and a TCP results
# client: "Add Tool" > "Add Logo tool" asks whether an existing font is used; "No" and a
# path in "New Logo Font File" make an empty font file and the tool LOGO1, which fails the
# picture with nothing trained. On its Logo page "Train..." opens "Logo Train" on the
# camera's picture: a rectangle too small is refused with its size, one drawn around the
# logo asks for the label, "Crest" is typed and trained ("The train was successful."), the
# grid shows the logo, "Decode..." lists it with its score. After OK the tool reads the logo
# on the next pictures: "1:P:Crest" at the client, its pass and score in the camera panel's
# grid. SIGTERM with the decode dialog open ends the program with status 0, and so does
# SIGTERM with the training dialog open on a job that has a logo tool already.
import os
import re

from gi.repository import Atspi

from cameraline import camera_job, fire
from toolsheetline import connect_client, read_result, results_config
from zvscenario import Peer, Program, ScenarioError, check

SERIAL = 6101
# The logo's box in the picture, centred (the camera turns its pictures by 180 degrees:
# a centred box stays about where it is).
LOGO = (272, 208, 368, 272)  # left, top, right, bottom
QUESTION = ("Do you want to use an existing Logo font file?\n\nYes - Use an existing Logo font file\n"
            "No - Create a new Logo font file")


def logo_picture():
    """A 640 x 480 binary PGM: the logo in LOGO on light paper."""
    pixels = bytearray([210]) * (640 * 480)
    left, top, right, bottom = LOGO
    for y in range(top, bottom):
        for x in range(left, right):
            dx, dy = x - left, y - top
            r2 = (dx - 62) ** 2 + (dy - 32) ** 2
            if 14 ** 2 <= r2 <= 24 ** 2:
                v = 30
            elif 6 <= dx < 20 and 6 <= dy < 58:
                v = 80
            elif (dx + dy) % 12 < 4:
                v = 150
            else:
                v = 200
            pixels[y * 640 + x] = v
    return b"P5\n640 480\n255\n" + bytes(pixels)


def pointer(x, y, what="abs"):
    Atspi.generate_mouse_event(int(x), int(y), what)


def to_screen(dialog, ix, iy):
    """The screen point of an image point in the dialog's image window at 100 %: the picture
    is centred when the window is larger, else it starts at the window's corner (the bars at
    their start)."""
    hx, hy, _, _ = dialog.find(name="Image horizontal scroll bar").extents
    vx, vy, _, _ = dialog.find(name="Image vertical scroll bar").extents
    width, height = vx - hx, hy - vy
    ox = hx + (width - 640) // 2 if width >= 640 else hx
    oy = vy + (height - 480) // 2 if height >= 480 else vy
    return ox + ix, oy + iy


def draw(dialog, a, b):
    x0, y0 = to_screen(dialog, *a)
    x1, y1 = to_screen(dialog, *b)
    pointer(x0, y0)
    pointer(x0, y0, "b1p")
    for step in range(1, 5):
        pointer(x0 + (x1 - x0) * step // 4, y0 + (y1 - y0) * step // 4)
    pointer(x1, y1, "b1r")


def alert_text(box):
    return [label.name for label in box.find_all(role="label")]


class LogoCamera(Peer):
    """The simulated camera serving the logo picture from its folder."""

    def start(self, folder, usb_folder):
        with open(os.path.join(usb_folder, "logo.pgm"), "wb") as f:
            f.write(logo_picture())
        super().start(folder, usb_folder)


camera = LogoCamera("sim_usb_camera", "@USB@", "--name", "cam61", "--serial", str(SERIAL))
files = {"logo.cjb": camera_job(SERIAL), "ZentrovaSettings.cfg": results_config()}
with Program(files=files, args=["logo.cjb"], usb_sim=True, peers=[camera]) as p:
    client = connect_client(p)
    check(any("serving 1 image" in line for line in camera.lines()), "the camera serves the logo: %r"
          % camera.lines())

    # Add Logo tool: No (a new font file), its path, the sheet of LOGO1.
    p.main.find(role="page tab", name="Camera").click()
    p.main.find(role="push button", name="Add Tool").click("ShowMenu")
    item = p.find(role="menu item", name="Add Logo tool")
    item.wait(lambda n: n.enabled, "Add Logo tool to be enabled")
    item.mouse_click()
    box = p.window(role="alert")
    check(QUESTION in alert_text(box), "the font question: %r" % alert_text(box))
    box.find(role="push button", name="No").click()
    box.wait_gone()
    save = p.window(role="dialog", name="New Logo Font File")
    save.find(role="text", name="File name:").set_text(p.path("Crest.cfg"))
    save.find(role="push button", name="Save").click()
    save.wait_gone()
    p.wait(lambda: p.exists_file("Crest.cfg"), "the empty font file")
    sheet = p.window(role="dialog", name="Logo Tool")
    check(sheet.find(role="text", name="Name:").text == "LOGO1", "the new tool's name")
    # Reads are quick; a generous limit keeps a loaded machine from cutting them short.
    sheet.find(role="text", name="Decode timeout (ms):").set_text("1000")
    sheet.find(role="push button", name="OK").click()
    sheet.wait_gone()
    tools = p.main.find(role="table", name="Tools")
    tools.wait(lambda n: n.row_count() == 1 and n.cell(0, 0) == "LOGO1", "LOGO1 in the grid")

    # Nothing trained: the picture fails.
    line = read_result(p, camera, client)
    check(line == "1:F:", "nothing read with an empty font: %r" % line)

    # Train: a rectangle too small, then one around the logo, its label.
    p.main.find(role="push button", name="Tool properties").click()
    sheet = p.window(role="dialog", name="Logo Tool")
    check(sheet.find(role="text", name="File:").text == p.path("Crest.cfg"), "the font file on the page")
    sheet.find(role="push button", name="Train...").click()
    train = p.window(role="dialog", name="Logo Train")
    image = train.find(name="Image")
    image.wait(lambda n: "Image 640 x 480" in n.description, lambda: "the camera's picture: %r" % image.description)
    left, top, right, bottom = LOGO
    draw(train, (left + 4, top + 4), (left + 7, top + 40))
    box = p.window(role="alert")
    text = alert_text(box)
    check(any(re.match(r"Invalid rectangle\.  Width=3, Height=36\n\nBoth the width and height of the rectangle "
                       r"must be greater then 4\.", t) for t in text), "the refusal: %r" % text)
    box.find(role="push button", name="OK").click()
    box.wait_gone()
    draw(train, (left - 6, top - 6), (right + 6, bottom + 6))
    image.wait(lambda n: "Rectangle" in n.description, "the rectangle drawn")
    m = re.search(r"Rectangle (\d+),(\d+) - (\d+),(\d+)", image.description)
    drawn = tuple(int(g) for g in m.groups())
    check(drawn[0] <= left - 2 and drawn[1] <= top - 2 and drawn[2] >= right + 1 and drawn[3] >= bottom + 1,
          "the rectangle around the logo: %r" % (drawn,))
    label = train.find(role="text", name="Logo label:")
    label.set_text("Crest")
    p.screenshot("scenario-logo-train", train)
    train.find(role="push button", name="Train").click()
    box = p.window(role="alert")
    check("The train was successful." in alert_text(box), "the training's message: %r" % alert_text(box))
    box.find(role="push button", name="OK").click()
    box.wait_gone()
    train.wait_gone()
    glyphs = sheet.find(role="table", name=re.compile("(?i)^logo font"))
    glyphs.wait(lambda n: n.row_count() == 1 and n.cell(0, 0) == "Crest", "the trained logo in the page's grid")

    # Decode...: the logo listed with its score.
    sheet.find(role="push button", name="Decode...").click()
    decode = p.window(role="dialog", name="Logo Decode")
    results = decode.find(role="table", name="Decode result")
    decode_again = decode.find(role="push button", name="Decode Again")
    p.wait_reading(lambda: results.row_count() == 1 and results.cell(0, 0) == "Crest", decode_again.click,
                   "the logo read by the decode dialog")
    check(float(results.cell(0, 1)) > 99.0, "the logo's score: %r" % results.cell(0, 1))
    decode.find(role="text", name="Decode time").wait(lambda n: n.text.startswith("Time to decode: "), "the decode time")
    p.screenshot("scenario-logo-decode", decode)
    decode_again.click()
    p.wait_reading(lambda: results.row_count() == 1, decode_again.click, "read again")

    # OK: the tool reads the logo on the next pictures.
    sheet.find(role="push button", name="OK").click()
    sheet.wait_gone()

    def reads_logo():
        try:
            return read_result(p, camera, client) == "1:P:Crest"
        except ScenarioError:
            return False
    p.wait(reads_logo, "the logo read at the client")
    tools.wait(lambda n: n.cell(0, 2).startswith("Pass") and n.cell(0, 3) == "Crest", "the pass in the grid")
    score = tools.cell(0, 5)
    check(re.match(r"\d+", score) and float(score) > 99.0, "the score in the panel's grid: %r" % score)

    # The decode dialog again, then SIGTERM with it open.
    p.main.find(role="push button", name="Tool properties").click()
    sheet = p.window(role="dialog", name="Logo Tool")
    sheet.find(role="push button", name="Decode...").click()
    p.window(role="dialog", name="Logo Decode")
    check(p.terminate() == 0, "SIGTERM with the logo decode dialog open ends with status 0")

# A job with a logo tool: SIGTERM while "Logo Train" is open.
TOOL = ("[Camera.0.Tool.0]\r\nTool.Type=6\r\nTool.Name=Emblem\r\nTool.DecodeTimeout=1000\r\n"
        "Logo.MinScore=70\r\nLogo.FontFile=@DIR@/Emblem.cfg\r\n")
camera = LogoCamera("sim_usb_camera", "@USB@", "--name", "cam62", "--serial", str(SERIAL + 1))
with Program(files={"emblem.cjb": camera_job(SERIAL + 1, TOOL)}, args=["emblem.cjb"], usb_sim=True,
             peers=[camera]) as p:
    p.main.find(role="page tab", name="Camera").click()
    tools = p.main.find(role="table", name="Tools")
    tools.wait(lambda n: n.row_count() == 1 and n.cell(0, 0) == "Emblem", "the logo tool in the grid")
    fire(p, camera)
    tools.wait(lambda n: n.cell(0, 2) != "", "the picture read")
    p.main.find(role="push button", name="Tool properties").click()
    sheet = p.window(role="dialog", name="Logo Tool")
    check(sheet.find(role="text", name="File:").text == p.path("Emblem.cfg"), "the job's font file on the page")
    sheet.find(role="push button", name="Train...").click()
    p.window(role="dialog", name="Logo Train")
    check(p.terminate() == 0, "SIGTERM with the logo training dialog open ends with status 0")
