#!/usr/bin/python3
# The OMR tool on a job with a simulated USB camera whose pictures show an OMR track (dark
# bars 51 x 5 pixels, one every 15 pixels down from y = 41 where the code 11010011000101
# has a 1) and a TCP results client: "Add Tool" > "Add OMR tool" adds OMR1 and opens its
# sheet; with the default track length of 260 pixels the bars do not fall on the track's
# positions and the read fails at the client. "Threshold ..." opens "OMR Threshold" on the
# picture; "Measure" and a line drawn with the mouse from the first bar to the last
# position open "Measure" with the line's length; "Set length" writes it into the page's
# "Length:" and the dialog draws the track anew; "*Apply Now*" puts it into the tool, and
# the next picture reads 11010011000101 at the client. SIGTERM with the threshold dialog
# open ends the program with status 0.
import os
import re

from gi.repository import Atspi

from cameraline import camera_job, fire, serve_picture
from toolsheetline import Client, read_result, results_config
from zvscenario import Peer, Program, ScenarioError, check

SERIAL = 5621
CODE = "11010011000101"
TRACK_X, TRACK_TOP, SPACING = 100, 41, 15


def track_picture():
    """A 640 x 480 binary PGM: the bars of CODE on light paper, a square too large for a
    bar and a dot too small for one."""
    pixels = bytearray([220]) * (640 * 480)

    def dark(left, top, width, height):
        for y in range(top, top + height):
            pixels[y * 640 + left:y * 640 + left + width] = bytes([30]) * width
    for k, bit in enumerate(CODE):
        if bit == "1":
            dark(TRACK_X - 25, TRACK_TOP + SPACING * k - 2, 51, 5)
    dark(400, 200, 80, 80)
    dark(300, 100, 3, 3)
    # The USB camera delivers its sensor's rows and columns in reverse order: the file
    # holds the picture turned by 180 degrees.
    return b"P5\n640 480\n255\n" + bytes(reversed(pixels))


def pointer(x, y, what="abs"):
    Atspi.generate_mouse_event(int(x), int(y), what)


def drag(start, end):
    """A press at start, moves to end and a release there (screen coordinates)."""
    pointer(*start)
    pointer(*start, what="b1p")
    for step in range(1, 9):
        pointer(start[0] + (end[0] - start[0]) * step // 9, start[1] + (end[1] - start[1]) * step // 9)
    pointer(*end, what="b1r")


def drawn_line(image):
    m = re.search(r"Line (\d+),(\d+) - (\d+),(\d+)", image.description)
    return tuple(int(g) for g in m.groups()) if m else None


camera = Peer("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", str(SERIAL))
files = {"omr.cjb": camera_job(SERIAL), "ZentrovaSettings.cfg": results_config()}
with Program(files=files, args=["omr.cjb"], usb_sim=True, peers=[camera]) as p:
    p.main.find(role="page tab", name="Log").click()
    log = p.main.find(role="list", name="Log")
    log.wait(lambda n: any(line.startswith("TCP connection enabled on port") for line in n.items()),
             "the results server to listen")
    # The camera serves the pictures of its folder: it is plugged in again with the track.
    serve_picture(p, camera, log, SERIAL, "track.pgm", track_picture())
    client = Client(log)

    # Add OMR tool: its sheet opens with the tool's defaults.
    p.main.find(role="page tab", name="Camera").click()
    tools = p.main.find(role="table", name="Tools")
    p.main.find(role="push button", name="Tool properties").wait(lambda n: not n.enabled,
                                                                 "Tool properties greyed without tools")
    p.main.find(role="push button", name="Add Tool").click("ShowMenu")
    item = p.find(role="menu item", name="Add OMR tool")
    item.wait(lambda n: n.enabled, "Add OMR tool to be enabled")
    item.mouse_click()
    sheet = p.window(role="dialog", name="OMR Bar Code Tool")
    check(sheet.find(role="text", name="Name:").text == "OMR1", "the new tool's name in its sheet")
    orientation = sheet.find(role="combo box", label="Orientation:")
    check("Top to bottom" in (orientation.name, orientation.text), "the track read top to bottom: %r" % orientation)
    length = sheet.find(role="text", name="Length:")
    check(length.text == "260", "the default track length: %r" % length.text)
    check(sheet.find(role="label", name="Adaptive Global") is not None, "the page's threshold text")
    sheet.find(role="push button", name="OK").click()
    sheet.wait_gone()
    tools.wait(lambda n: n.row_count() == 1 and n.cell(0, 0) == "OMR1", "OMR1 in the grid")
    p.main.find(role="push button", name="Tool properties").wait(lambda n: n.enabled, "Tool properties with a tool")
    line = read_result(p, camera, client)
    check(line == "1:F:", "the bars miss the positions of a 260 pixel track: %r" % line)

    # The threshold dialog on the tool's picture: the bars found and the track drawn.
    p.main.find(role="push button", name="Tool properties").click()
    sheet = p.window(role="dialog", name="OMR Bar Code Tool")
    sheet.find(role="push button", name="Threshold ...").click()
    dialog = p.window(role="dialog", name="OMR Threshold")
    check(dialog.find(role="radio button", name="Adaptive global").checked, "the tool's kind chosen")
    image = dialog.find(name="Image")
    image.wait(lambda n: "7 blobs, 14 marks" in n.description, "the seven bars and the track on the picture")
    p.screenshot("scenario-omr-threshold", dialog)

    # Where the picture lies on the screen: a line drawn away from the track, read back.
    x, y, w, h = image.extents
    drag((x + 300, y + 150), (x + 400, y + 250))
    image.wait(lambda n: drawn_line(n) is not None, "the line drawn on the picture")
    ax, ay, bx, by = drawn_line(image)
    zoom = (bx - ax) / 100.0
    check(zoom > 0 and abs(zoom - (by - ay) / 100.0) < 0.05, "the picture's zoom: %r" % image.description)

    def screen(ix, iy):
        return (x + 300 + (ix - ax) * zoom, y + 150 + (iy - ay) * zoom)

    # Measure from the first bar to the track's last position, 13 x 15 pixels below.
    measure_button = dialog.find(name="Measure")
    measure_button.click()
    measure_button.wait(lambda n: n.checked, "the Measure button held down")
    drag(screen(TRACK_X, TRACK_TOP), screen(TRACK_X, TRACK_TOP + 13 * SPACING))
    measure = p.window(role="dialog", name="Measure")
    box = measure.find(role="text", name="Length (pixels):")
    measured = int(box.text)
    check(abs(measured - 195) <= 3, "the measured length: %d" % measured)

    def measured_line():
        line_drawn = drawn_line(image)
        return line_drawn is not None and abs(((line_drawn[2] - line_drawn[0]) ** 2
                                               + (line_drawn[3] - line_drawn[1]) ** 2) ** 0.5 - measured) <= 0.5
    p.wait(measured_line, lambda: "the dialog's length is the line's: %r, %d" % (drawn_line(image), measured))
    p.screenshot("scenario-omr-measure", measure)
    measure.find(role="push button", name="Set length").click()
    length = sheet.find(role="text", name="Length:")
    length.wait(lambda n: n.text == str(measured), "the measured length in the page's Length:")
    check(measure.showing, "the measure dialog stays open for more fields")
    measure.find(role="push button", name="OK").click()
    measure.wait_gone()
    image.wait(lambda n: "7 blobs, 14 marks, 0 outside" in n.description, "the track drawn anew")

    # Apply Now: the tool reads the track with the measured length.
    dialog.find(role="push button", name="*Apply Now*").click()

    def reads_code():
        fire(p, camera)
        try:
            tools.wait(lambda n: n.cell(0, 2).startswith("Pass"), "the tool's verdict to turn", timeout=10)
            return True
        except ScenarioError:
            return False
    p.wait(reads_code, "the tool to read with the measured length")
    line = read_result(p, camera, client)
    check(line == "1:P:" + CODE, "the next picture reads the code at the client: %r" % line)
    check(dialog.showing, "Apply Now keeps the dialog open")

    # SIGTERM with the sheet and the threshold dialog open.
    check(p.terminate() == 0, "SIGTERM with the OMR threshold dialog open ends with status 0")
