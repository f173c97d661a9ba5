#!/usr/bin/python3
# An OCR address tool set up, trained and tested in the running program. The job has a
# simulated free-running USB camera whose pictures show a three-row address block, a CSV data
# file and an OCR address tool (such tools come with the job). The operator opens the
# tool's sheet from the camera panel, sets "Address line" to 2 and "Data fields" to 2,3 in
# the property grid and applies; "Train / Test..." lists the middle row's six characters
# (unknown to the empty font), the operator types them into the "Train" column and trains:
# the font file is written and the row reads "ANNLEE". "Test..." against record 1 (fields
# 2 and 3, "ANN" and "LEE") gives "Matched"; record 0 is refused with the record count.
# The threshold item's button opens "OCR Address Threshold", whose "*Apply Now*" stores
# the new threshold in the tool: the saved job holds it with the line and the fields.
# SIGTERM with the train/decode dialog open ends the program with status 0.
import os

from cameraline import camera_job
from zvscenario import Node, Peer, Program, check

SERIAL = 5959
FONT = "address.cfb2"

# A 5 x 7 block font of the characters printed, one string per row.
GLYPHS = {
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
}
ROWS = [("ZV", 110), ("ANN LEE", 220), ("42", 330)]


def address_picture(scale=6, gap=3):
    """A 640 x 480 grey picture (binary PGM) of the rows printed dark on light paper."""
    width, height = 640, 480
    pixels = bytearray([225]) * (width * height)
    advance = (5 + gap) * scale
    for text, y0 in ROWS:
        for i, ch in enumerate(text):
            for row, bits in enumerate(GLYPHS.get(ch, [])):
                for col, bit in enumerate(bits):
                    if bit != "1":
                        continue
                    for dy in range(scale):
                        start = (y0 + row * scale + dy) * width + 100 + i * advance + col * scale
                        pixels[start:start + scale] = bytes([30]) * scale
    return b"P5\n640 480\n255\n" + bytes(pixels)


class AddressCamera(Peer):
    """The simulated camera, its picture folder holding the address block."""

    def start(self, folder, usb_folder):
        with open(os.path.join(usb_folder, "address.pgm"), "wb") as f:
            f.write(address_picture())
        super().start(folder, usb_folder)


TOOL = ("[Camera.0.Tool.0]\r\nTool.Type=3\r\nTool.Name=ADDR1\r\nTool.DecodeTimeout=500\r\n"
        "OCR.LineNumber=1\r\nOCR.MinimumScore=60\r\nOCR.Threshold=128\r\nOCR.FontFile=@DIR@/%s\r\n"
        "OCR.RulePassRate=100\r\nOCR.RuleCommonSubs=1\r\n" % FONT)
# A free-running camera: its picture is the current image at every moment.
JOB = camera_job(SERIAL, TOOL).replace("Trigger=1", "Trigger=0").replace(
    "NumCameras=1\r\n", "NumCameras=1\r\n[File]\r\nUsed=1\r\nFormat.FileType=CSV\r\nDataFile=@DIR@/people.csv\r\n")
PEOPLE = "Key,First,Last\r\nK001,ANN,LEE\r\nK002,BOB,RAY\r\nK003,CY,DEE\r\n"


def grid_edit(sheet, p, name):
    """Moves the property grid's selection to the item and returns its in-place edit."""
    for _ in range(30):
        if sheet.exists(role="text", name=name):
            return sheet.find(role="text", name=name)
        p.key("Down")
    check(False, "no item %r in the grid" % name)


def type_into(p, edit, text):
    """Replaces the focused in-place edit's text with the keyboard."""
    edit.wait(lambda n: n.has_state("focused"), "the focus on %r" % edit)
    p.key("ctrl+a")
    p.type(text)
    edit.wait(lambda n: n.text == text, "the text %r" % text)


def answer_box(p, text_part):
    box = p.window(role="alert")
    labels = [label.name for label in box.find_all(role="label")]
    check(any(text_part in label for label in labels), "the message %r: %r" % (text_part, labels))
    box.find(role="push button", name="OK").click()
    box.wait_gone()


camera = AddressCamera("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", str(SERIAL))
files = {"address.cjb": JOB, "people.csv": PEOPLE}
with Program(files=files, args=["address.cjb"], usb_sim=True, peers=[camera]) as p:
    p.main.find(role="page tab", name="Camera").click()
    tools = p.main.find(role="table", name="Tools")
    tools.wait(lambda n: n.row_count() == 1 and n.cell(0, 0) == "ADDR1", "ADDR1 in the grid")
    p.main.find(name="Camera image").wait(
        lambda n: "Image unavailable" not in n.description and "Camera Not Connected" not in n.description,
        "the camera's picture")

    # The sheet: the line and the data fields typed into the grid, then applied.
    p.main.find(role="push button", name="Tool properties").click()
    sheet = p.window(role="dialog", name="OCR Address Tool")
    grid = sheet.find(name="Properties")
    x, y, w, h = grid.extents
    from gi.repository import Atspi
    Atspi.generate_mouse_event(x + 40, y + 8, "b1c")
    sheet.find(role="text", name="Name")
    type_into(p, grid_edit(sheet, p, "Address line"), "2")
    type_into(p, grid_edit(sheet, p, "Data fields"), "2,3")
    p.key("Down")
    p.screenshot("scenario-ocr-address-page", sheet)
    sheet.find(role="push button", name="Apply").click()

    # Train / Test: the middle row, unknown to the empty font, trained with its letters.
    sheet.find(role="push button", name="Train / Test...").click()
    train = p.window(role="dialog", name="OCR Address Train/Decode")
    chars = train.find(role="table", name="Characters")
    chars.wait(lambda n: n.row_count() == 6, "the middle row's six characters")
    check([chars.cell(r, 0) for r in range(6)] == ["?"] * 6, "the empty font knows no character")
    time_text = train.find(role="text", name="Decode time")
    check(time_text.text.startswith("Time to decode: "), "the decode time: %r" % time_text.text)
    chars.activate()
    for row, letter in enumerate("ANNLEE"):
        # A click puts the caret on the row's "Train" cell; F2 opens its in-place edit.
        Node(chars._table().get_accessible_at(row, 2), p).mouse_click()
        if not train.exists(role="text", name="Train"):
            p.key("F2")
        editor = train.find(role="text", name="Train")
        editor.set_text(letter)
    train.find(role="push button", name="Train").click()
    chars.wait(lambda n: n.row_count() == 6 and "".join(n.cell(r, 0) for r in range(6)) == "ANNLEE",
               "the row read with the trained font")
    check(os.path.getsize(p.path(FONT)) > 0, "the font file written")
    p.screenshot("scenario-ocr-address-train", train)

    # The test against the data file's records.
    train.find(role="push button", name="Test...").click()
    test = p.window(role="dialog", name="OCR Address Test")
    check(test.find(role="radio button", name="Record").checked, "Record mode with a data file loaded")
    check(test.find(role="text", name="Read:").text == "ANNLEE", "the read line in the test")
    record = test.find(role="text", name="Record:")
    record.set_text("0")
    test.find(role="push button", name="Test").click()
    answer_box(p, "Please enter a record number between 1 and 3.")
    record.set_text("1")
    test.find(role="push button", name="Test").click()
    result = p.window(role="dialog", name="OCR Address Test Result")
    check(result.find(role="label", name="Verdict").text == "Matched", "record 1 matches")
    check(result.find(role="text", name="Test:").text == "ANNLEE", "the record's fields 2 and 3")
    p.screenshot("scenario-ocr-address-test-result", result)
    result.find(role="push button", name="Done").click()
    result.wait_gone()
    record.set_text("2")
    test.find(role="push button", name="Test").click()
    result = p.window(role="dialog", name="OCR Address Test Result")
    check(result.find(role="label", name="Verdict").text == "Didn't Match", "record 2 does not match")
    result.find(role="push button", name="Done").click()
    result.wait_gone()
    test.find(role="push button", name="Close").click()
    test.wait_gone()

    # The threshold through its dialog, applied at once, kept in the saved job.
    sheet.activate()
    grid_edit(sheet, p, "Data fields")
    for _ in range(30):
        if sheet.exists(role="push button", name="Threshold"):
            break
        p.key("Down")
    sheet.find(role="push button", name="Threshold").click()
    dialog = p.window(role="dialog", name="OCR Address Threshold")
    value = dialog.find(role="spin button", name="Threshold value")
    check(value.text == "128", "the tool's threshold in the dialog: %r" % value.text)
    value.set_text("140")
    p.screenshot("scenario-ocr-address-threshold", dialog)
    dialog.find(role="push button", name="*Apply Now*").click()
    dialog.find(role="push button", name="OK").click()
    dialog.wait_gone()
    sheet.find(role="push button", name="OK").click()
    sheet.wait_gone()
    p.main.activate()
    p.key("ctrl+s")
    p.wait(lambda: "OCR.Threshold=140" in p.read("address.cjb"), "the threshold saved in the job")
    job = p.read("address.cjb")
    check("OCR.LineNumber=2" in job, "the address line saved")
    check("OCR.DataFields=" in job and "1" in job.split("OCR.DataFields=")[1].split("\n")[0],
          "the data fields saved: %r" % job.split("OCR.DataFields=")[1].split("\n")[0])

    # SIGTERM with the train/decode dialog open.
    p.main.find(role="push button", name="Tool properties").click()
    sheet = p.window(role="dialog", name="OCR Address Tool")
    sheet.find(role="push button", name="Train / Test...").click()
    p.window(role="dialog", name="OCR Address Train/Decode")
    check(p.terminate() == 0, "SIGTERM with the train/decode dialog open ends with status 0")
