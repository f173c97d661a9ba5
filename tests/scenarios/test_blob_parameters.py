#!/usr/bin/python3
# The blob parameters dialog on a job with a simulated USB camera whose pictures show
# printed text (three lines of eight dark characters, a short line beside the first and a
# lone character) and a TCP results client: "Add Tool" > "Add Blob tool" adds the tool, a
# triggered picture passes; the Blob page's "Blob parameters" opens the dialog on that
# picture, which says "Result: Pass"; a maximum of seven blobs per line typed and entered
# makes it "Result: Fail" with the row "Line has too many characters"; "*Apply Now*" puts
# the limit into the tool and the next picture fails at the client; "Line Intensity Graph"
# opens its graph; SIGTERM with the dialog open ends the program with status 0.
import os
import re

from cameraline import camera_job, fire, serve_picture
from toolsheetline import PORT, Client, read_result, results_config
from zvscenario import Peer, Program, ScenarioError, check

SERIAL = 5601


def text_picture():
    """A 640 x 480 binary PGM: dark 10 x 16 characters, 6 pixels apart, on light paper."""
    pixels = bytearray([220]) * (640 * 480)

    def line(left, top, count):
        for i in range(count):
            for y in range(top, top + 16):
                start = y * 640 + left + 16 * i
                pixels[start:start + 10] = bytes([30]) * 10
    line(60, 100, 8)
    line(60, 150, 8)
    line(60, 200, 8)
    line(400, 100, 6)
    line(550, 400, 1)
    return b"P5\n640 480\n255\n" + bytes(pixels)


camera = Peer("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", str(SERIAL))
files = {"blob.cjb": camera_job(SERIAL), "ZentrovaSettings.cfg": results_config()}
with Program(files=files, args=["blob.cjb"], usb_sim=True, peers=[camera]) as p:
    p.main.find(role="page tab", name="Log").click()
    log = p.main.find(role="list", name="Log")
    log.wait(lambda n: any('TCP connection enabled on port "%d".' % PORT in line for line in n.items()),
             "the results server to listen")
    # The camera serves the pictures of its folder: it is plugged in again with the text.
    serve_picture(p, camera, log, SERIAL, "text.pgm", text_picture())
    client = Client(log)

    p.main.find(role="page tab", name="Camera").click()
    p.main.find(role="push button", name="Add Tool").click("ShowMenu")
    item = p.find(role="menu item", name="Add Blob tool")
    item.wait(lambda n: n.enabled, "Add Blob tool to be enabled")
    item.mouse_click()
    sheet = p.window(role="dialog", name="Blob Tool")
    sheet.find(role="push button", name="OK").click()
    sheet.wait_gone()
    line = read_result(p, camera, client)
    check(line == "1:P:P", "the text passes the blob tool as added: %r" % line)
    tools = p.main.find(role="table", name="Tools")
    tools.wait(lambda n: n.cell(0, 2).startswith("Pass"), "the tool's pass in the grid")

    # The dialog on the tool's picture.
    p.main.find(role="push button", name="Tool properties").click()
    sheet = p.window(role="dialog", name="Blob Tool")
    sheet.find(role="push button", name="Blob parameters").click()
    dialog = p.window(role="dialog", name="Blob Parameters")
    result = dialog.find(role="label", name=re.compile(r"^Result: "))
    result.wait(lambda n: n.name == "Result: Pass", "the verdict on the picture as the tool reads it")
    grid = dialog.find(role="table", name="Results")

    def verdicts():
        return [grid.cell(r, 0) for r in range(grid.row_count())]
    grid.wait(lambda n: {"Valid line", "Not enough chars"} <= set(verdicts()), lambda: "the verdicts: %r" % verdicts())
    p.screenshot("scenario-blob-parameters", dialog)

    # Seven blobs per line at most: every line has one too many.
    box = dialog.find(role="spin button", name="Max blobs per line:")
    box.set_text("7")
    box.focus()
    p.key("Return")
    result.wait(lambda n: n.name == "Result: Fail", "the verdict with seven blobs per line")
    check(dialog.showing, "Enter in a limit box keeps the dialog open")
    grid.wait(lambda n: {"Line has too many characters", "Not enough lines"} <= set(verdicts()),
              lambda: "the verdicts with seven blobs per line: %r" % verdicts())

    # A typed number of lines beyond the arrows' reach is taken; one arrow step brings it
    # within reach.
    lines = dialog.find(role="spin button", name="Max num lines:")
    lines.set_text("500")
    lines.focus()
    p.key("Up")
    lines.wait(lambda n: n.text == "100", "500 stepped to the arrows' 100")

    # Apply Now: the tool reads with the new limit at once.
    # The tool's next result fails: its cell in the camera panel's grid, then the client.
    # (The press travels through the accessibility bus: pictures are fired until one is
    # read with the new limit.)
    dialog.find(role="push button", name="*Apply Now*").click()

    def tool_fails():
        fire(p, camera)
        try:
            tools.wait(lambda n: n.cell(0, 2).startswith("Fail"), "the tool's verdict to turn", timeout=10)
            return True
        except ScenarioError:
            return False
    p.wait(tool_fails, "the tool to read with seven blobs per line")
    line = read_result(p, camera, client)
    check(line == "1:F:", "the next picture fails at the client: %r" % line)
    check(dialog.showing, "Apply Now keeps the dialog open")

    # The line intensity graph of the threshold opens beside the dialog.
    dialog.find(role="push button", name="Line Intensity Graph").click()
    p.window(role="dialog", name="Line Intensity Graph")

    # SIGTERM with the dialog (and its graph) open.
    check(p.terminate() == 0, "SIGTERM with the blob parameters dialog open ends with status 0")
