#!/usr/bin/python3
# The camera panel's tool commands and the tool sheet on a job with a simulated USB camera
# whose triggered pictures show Data Matrix codes, and a TCP results client: "Add Tool" >
# "Add Data Matrix tool" adds DM1 and opens its sheet; a mask and "Fixed length" set on the
# Match page and applied change the result the client gets for the next picture; the Data
# Matrix page's values applied with OK are in the tool; "Delete tool" (answered Yes) leaves
# an empty grid with "Tool properties" greyed; a tool added again is saved with Ctrl+S and
# its settings are there when the job is opened again; SIGTERM with the sheet open ends
# the program with status 0, the job file as it was saved.
# Then on a line with a simulated controller and an external code reader: a rule set on the
# reader's tool's Rules page while the line runs reaches the engine's check at once (the
# run log's piece lines, the E-stop output).
import re

from cameraline import add_tool, camera_job
from readerline import CONFIG as LINE_CONFIG, ReaderLine, line_settings, reader_job
from toolsheetline import connect_client, read_result, results_config
from zvscenario import Peer, Program, check

SERIAL = 5101

JOB = camera_job(SERIAL)
CONFIG = results_config()


def applied(p, before):
    """Waits until the Data Matrix page's apply has run once more than before (its timing
    lines on the standard error)."""
    p.wait(lambda: p.stderr.count("  T3: ") > before, "the page to be applied")


camera = Peer("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", str(SERIAL))
files = {"tools.cjb": JOB, "ZentrovaSettings.cfg": CONFIG}
with Program(files=files, args=["tools.cjb"], usb_sim=True, peers=[camera]) as p:
    client = connect_client(p)
    p.main.find(role="page tab", name="Camera").click()
    tools = p.main.find(role="table", name="Tools")
    p.main.find(role="push button", name="Tool properties").wait(lambda n: not n.enabled,
                                                                 "Tool properties greyed without tools")

    # The add-tool menu: the kinds without their sheet here are greyed.
    p.main.find(role="push button", name="Add Tool").click("ShowMenu")
    for name, enabled in [("Add Data Matrix tool", True), ("Add Linear tool", True), ("Add OCR tool", True),
                          ("Add OMR tool", True), ("Add Blob tool", True), ("Add Logo tool", True),
                          ("Add OCR Address tool", True)]:
        item = p.find(role="menu item", name=name)
        check(item.enabled == enabled, "%s enabled: %r" % (name, item.enabled))
    p.screenshot("scenario-add-tool-menu")
    p.key("Escape")

    add_tool(p, "Add Data Matrix tool")
    sheet = p.window(role="dialog", name="Data Matrix Tool")
    check(sheet.find(role="text", name="Name:").text == "DM1", "the new tool's name in its sheet")
    tabs = [t.name for t in sheet.find_all(role="page tab")]
    check(tabs[:2] == ["Data Matrix", "Match"], "the sheet's pages: %r" % tabs)
    tools.wait(lambda n: n.row_count() == 1 and n.cell(0, 0) == "DM1", "DM1 in the grid")
    # The longest time-out the page allows: a busy machine can use up the default 50 ms.
    sheet.find(role="text", name="Decode timeout (ms):").set_text("1000")
    p.screenshot("tool-sheet-scenario-datamatrix", sheet)
    sheet.find(role="push button", name="OK").click()
    sheet.wait_gone()

    line = read_result(p, camera, client, "ABC12345")
    check(line == "1:P:ABC12345", "the whole code at the client: %r" % line)

    # The Match page: a mask of the first four characters and a fixed length of eight.
    p.main.find(role="push button", name="Tool properties").click()
    sheet = p.window(role="dialog", name="Data Matrix Tool")
    sheet.find(role="page tab", name="Match").click()
    sheet.find(role="text", name="* Mask:").set_text("####----")
    fixed = sheet.find(role="check box", name=re.compile(r"^Fixed length"))
    if not fixed.checked:
        fixed.click()
        fixed.wait(lambda n: n.checked, "Fixed length to be ticked")
    before = p.stderr.count("  T3: ")
    sheet.find(role="push button", name="Apply").click()
    applied(p, before)
    p.screenshot("tool-sheet-scenario-match", sheet)
    line = read_result(p, camera, client, "ABC12345")
    check(line == "1:P:ABC1", "the masked code at the client: %r" % line)
    line = read_result(p, camera, client, "ABC123456")
    check(line == "1:F:", "a code of another length fails: %r" % line)

    # The Data Matrix page: the decode time-out and the matrix size, applied with OK.
    sheet.find(role="page tab", name="Data Matrix").click()
    sheet.find(role="text", name="Decode timeout (ms):").set_text("900")
    sheet.find(role="check box", name="Calculate grade").click()
    sheet.find(role="push button", name="OK").click()
    sheet.wait_gone()
    tools.wait(lambda n: n.cell(0, 0) == "DM1", "the tool still listed")

    # Delete: No keeps the tool, Yes takes it; the grid is empty, Tool properties greyed.
    p.main.find(role="push button", name="Delete tool").click()
    box = p.window(role="alert")
    labels = [label.name for label in box.find_all(role="label")]
    check('Are you sure you want to delete the tool?\n\nTool name: "DM1"' in labels, "the question: %r" % labels)
    box.find(role="push button", name="No").click()
    box.wait_gone()
    check(tools.row_count() == 1, "No keeps the tool")
    p.main.find(role="push button", name="Delete tool").click()
    box = p.window(role="alert")
    box.find(role="push button", name="Yes").click()
    box.wait_gone()
    tools.wait(lambda n: n.row_count() == 0, "an empty grid")
    p.wait(lambda: not p.main.find(role="push button", name="Tool properties").enabled, "Tool properties greyed")

    # Added again (the name DM1 is free again), set up, saved with the job.
    add_tool(p, "Add Data Matrix tool")
    sheet = p.window(role="dialog", name="Data Matrix Tool")
    check(sheet.find(role="text", name="Name:").text == "DM1", "DM1 again")
    sheet.find(role="text", name="Name:").set_text("Address")
    sheet.find(role="check box", name="Calculate light on dark").click()
    sheet.find(role="page tab", name="Match").click()
    sheet.find(role="text", name="* Mask:").set_text("###")
    sheet.find(role="push button", name="OK").click()
    sheet.wait_gone()
    tools.wait(lambda n: n.row_count() == 1 and n.cell(0, 0) == "Address", "the renamed tool")
    p.main.activate()
    p.key("ctrl+s")
    p.wait(lambda: not p.main.name.startswith("*"), "the job saved")
    job = p.read("tools.cjb")
    for key in ["Tool.Name=Address", "Tool.Mask=###", "DM.AutoLightDark=1"]:
        check(key in job, "%s in the job file:\n%s" % (key, job))

    # Opened again, the job has the tool as it was set up.
    p.menu("File", "Exit")
    check(p.wait_exit() == 0, "File > Exit ends with status 0")
    saved = p.read("tools.cjb")
    p.restart(["tools.cjb"])
    tools = p.main.find(role="table", name="Tools")
    tools.wait(lambda n: n.row_count() == 1 and n.cell(0, 0) == "Address", "the saved tool in the grid")
    p.main.find(role="push button", name="Tool properties").click()
    sheet = p.window(role="dialog", name="Data Matrix Tool")
    check(sheet.find(role="text", name="Name:").text == "Address", "the name")
    check(sheet.find(role="check box", name="Calculate light on dark").checked, "light on dark calculated")
    check(not sheet.find(role="radio button", name="Dark on light").enabled, "the radios greyed")
    sheet.find(role="page tab", name="Match").click()
    check(sheet.find(role="text", name="* Mask:").text == "###", "the mask")

    # SIGTERM with the sheet open: status 0, the saved job as it was.
    check(p.terminate() == 0, "SIGTERM with the sheet open ends with status 0")
    check(p.read("tools.cjb") == saved, "the job file as saved")

# On a running line: the external code reader's tool gets a rule on its Rules page between
# pieces; the pieces read after it are judged by it without a restart: one that breaks it
# fails and stops the line.


class RuleLine(ReaderLine):
    def __init__(self, address):
        super().__init__(address)
        self.files = {"Settings.ini": line_settings(address, 4), "IoSetup.ini": "[Version]\r\n",
                      "line.cjb": reader_job(self.reader, "Reader", 0), "ZentrovaSettings.cfg": LINE_CONFIG}


def pieces(p):
    return [entry for entry in p.read("line.log").splitlines() if "\tPIECE " in entry] \
        if p.exists_file("line.log") else []


line = RuleLine("127.0.51.11")
with line.program() as p:
    line.linked(p)
    # A piece read before the rule passes and leaves the line.
    line.shift(p)
    line.read(p, "ABC123")
    for _ in range(4):
        line.shift(p)
    p.wait(lambda: len(pieces(p)) >= 1, "the first piece in the run log")

    p.main.find(role="push button", name="Tool properties").click()
    sheet = p.window(role="dialog", name="External Tool")
    check(sheet.find(role="text", name="Name:").text == "Reader", "the reader's tool in its sheet")
    sheet.find(role="page tab", name="Rules").click()
    sheet.find(role="radio button", name="Result Must Equal:").click()
    sheet.find(role="text", name="Result Must Equal:").set_text("XYZ999")
    before = p.stderr.count("  T3: ")
    sheet.find(role="push button", name="OK").click()
    sheet.wait_gone()
    applied(p, before)
    # The rule is a new column of the run screen: the engine clears the line for it (the
    # pieces that entered after the first are logged as cleared).
    p.wait(lambda: any("Software Cleared" in entry for entry in pieces(p)), "the line cleared for the new column")

    # The rule reaches the engine's check: a read that breaks it fails the piece and stops
    # the line. (A clear of the line may take a piece before its read: the next one is read.)
    def rule_failed():
        return any('Failed Rule:Reader="ABC124"' in entry and "\tPIECE FAIL\t" in entry for entry in pieces(p))
    for _ in range(3):
        line.shift(p)
        line.read(p, "ABC124")
        line.shift(p)
        if rule_failed():
            break
    for _ in range(4):
        if rule_failed():
            break
        line.shift(p)
    p.wait(rule_failed, "the piece that broke the rule to be logged as failing it")
    line.controller.wait_line(r"^received 1012 4 0\b", "the E-stop output to be raised")
    logged = pieces(p)
    passed = [entry for entry in logged if "\tABC123\t" in entry]
    check(passed and "\tPIECE OK" in passed[0], "the piece before the rule passed: %r" % logged)
    # The stop opens the tool stop events window; SIGTERM with it open ends the program.
    p.window(role="dialog", name="Tool Stop Event(s) Occurred:")
    check(p.terminate() == 0, "SIGTERM ends the program with status 0")
