#!/usr/bin/python3
# The Data Matrix threshold dialog on a job with a simulated USB camera whose triggered
# pictures show Data Matrix codes, and a TCP results client: the tool's sheet, "Threshold
# ..." opens "DataMatrix Threshold" on the camera's picture; Adaptive global shows the
# library's threshold in the greyed value box; Fixed at 255 with "*Apply Now*" makes the
# tool's next read fail at the client while the sheet is still open; a line drawn with the
# mouse on the dialog's picture is plotted by "Line Intensity Graph" (opened beside the
# dialog, clear of its buttons), whose description
# gives the points and the grey range; SIGTERM with the dialogs open ends the program with
# status 0.
import re

from gi.repository import Atspi

from cameraline import camera_job
from toolsheetline import connect_client, read_result, results_config
from zvscenario import Peer, Program, check

SERIAL = 5551
# The longest time-out the page allows, so that a busy machine does not cut the reads short.
TOOL = "[Camera.0.Tool.0]\r\nTool.Type=0\r\nTool.Name=DM1\r\nTool.DecodeTimeout=1000\r\n"


def pointer(x, y, what="abs"):
    Atspi.generate_mouse_event(int(x), int(y), what)


camera = Peer("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", str(SERIAL))
files = {"threshold.cjb": camera_job(SERIAL, TOOL), "ZentrovaSettings.cfg": results_config()}
with Program(files=files, args=["threshold.cjb"], usb_sim=True, peers=[camera]) as p:
    client = connect_client(p)
    p.main.find(role="page tab", name="Camera").click()
    tools = p.main.find(role="table", name="Tools")
    tools.wait(lambda n: n.row_count() == 1 and n.cell(0, 0) == "DM1", "DM1 in the grid")
    line = read_result(p, camera, client, "ABC12345")
    check(line == "1:P:ABC12345", "the code read before any change: %r" % line)

    p.main.find(role="push button", name="Tool properties").click()
    sheet = p.window(role="dialog", name="Data Matrix Tool")
    check(sheet.find(role="label", name="Adaptive Global") is not None, "the page's threshold text")
    sheet.find(role="push button", name="Threshold ...").click()
    dialog = p.window(role="dialog", name="DataMatrix Threshold")
    value = dialog.find(role="spin button", name="Threshold value")
    check(dialog.find(role="radio button", name="Adaptive global").checked, "the tool's kind chosen")
    value.wait(lambda n: not n.enabled and re.fullmatch(r"\d+", n.text) and 40 < int(n.text) < 220,
               "the library's threshold in the greyed value box")
    found = int(value.text)
    image = dialog.find(name="Image")
    check("No Image" not in image.description, "the camera's picture in the dialog: %r" % image.description)
    p.screenshot("scenario-threshold-datamatrix", dialog)

    # Fixed at 255: everything is dark; *Apply Now* pushes it into the tool at once.
    dialog.find(role="radio button", name="Fixed").click()
    value.wait(lambda n: n.enabled, "the value box to be enabled for Fixed")
    value.set_text("255")
    dialog.find(role="push button", name="*Apply Now*").click()
    sheet.find(role="label", name="Fixed: 255")
    line = read_result(p, camera, client, "ABC12345")
    check(line == "1:F:", "the read fails with the fixed threshold at 255: %r" % line)

    # Enter in the value box evaluates again and keeps the dialog.
    value.set_text(str(found))
    value.focus()
    p.key("Return")
    image.wait(lambda n: "threshold %d" % found in n.description, "the image read again at %d" % found)
    check(dialog.find(role="push button", name="OK") is not None, "the dialog still open after Enter")

    # A line drawn down the middle of the picture, across the symbol, then its graph.
    x, y, w, h = image.extents
    cx, top, bottom = x + w // 2, y + 10, y + h - 30
    pointer(cx, top)
    pointer(cx, top, "b1p")
    for step in range(1, 9):
        pointer(cx, top + (bottom - top) * step // 9)
    pointer(cx, bottom, "b1r")
    image.wait(lambda n: re.search(r"Line \d+,\d+ - \d+,\d+", n.description), "the line drawn on the picture")
    dialog.find(role="push button", name="Line Intensity Graph").click()
    graph_window = p.window(name="Line Intensity Graph", role="dialog")
    p.wait(lambda: any(n.role != "dialog" for n in graph_window.find_all(name="Line Intensity Graph")),
           "the graph in its window")
    graph = [n for n in graph_window.find_all(name="Line Intensity Graph") if n.role != "dialog"][0]
    graph.wait(lambda n: re.match(r"\d+ points, intensity \d+ to \d+", n.description or ""),
               "the graph's points")
    m = re.match(r"(\d+) points, intensity (\d+) to (\d+), threshold (\d+)", graph.description)
    check(m is not None, "the graph with its threshold: %r" % graph.description)
    points, low, high, shown = (int(g) for g in m.groups())
    check(points >= 100, "a point for every pixel down the line: %d" % points)
    check(low < 100 < 150 < high, "ink and paper along the line: %d to %d" % (low, high))
    check(shown == found, "the graph shows the fixed threshold %d: %d" % (found, shown))
    p.screenshot("scenario-line-intensity-graph", graph_window)

    # The graph opens beside the dialog, not over its OK / Apply Now / Cancel buttons.
    def overlap(a, b):
        return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]
    buttons = [dialog.find(role="push button", name=n) for n in ("OK", "*Apply Now*", "Cancel")]
    p.wait(lambda: not any(overlap(graph_window.extents, b.extents) for b in buttons),
           "the graph clear of the dialog's buttons: %r" % (graph_window.extents,))
    from PIL import Image
    screen = Image.open(p.screenshot("threshold-dialog-with-graph")).size
    gx, gy, gw, gh = graph_window.extents
    dx, dy, dw, dh = dialog.extents
    if dx + dw + gw <= screen[0] or gw <= dx or dy + dh + gh <= screen[1] or gh <= dy:
        check(not overlap(graph_window.extents, dialog.extents),
              "the graph %r beside the dialog %r on a screen with room" % (graph_window.extents, dialog.extents))

    # SIGTERM with the sheet, the threshold dialog and its graph open.
    check(p.terminate() == 0, "SIGTERM with the threshold dialog open ends with status 0")
