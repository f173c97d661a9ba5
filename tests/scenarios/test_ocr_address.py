#!/usr/bin/python3
# An OCR address tool set up and tested in the running program. The job has a simulated
# triggered USB camera whose pictures show a three-row address block, a CSV data file and
# an OCR address tool (such tools come with the job). The operator opens the tool's sheet
# from the camera panel, types "Address line" 2 and "Data fields" 2,3 into the property
# grid and applies. The camera's reads of an address tool bring no picture to the program
# yet, so the threshold item's button says that no image is available and changes nothing,
# and "Train / Test..." opens the train/decode dialog with nothing read. "Test..." checks
# against the data file: record 0 is refused with the record count, record 2 (fields 2
# and 3, "ANN" and "LEE") against the empty read gives "Didn't Match (pass rate)". The
# saved job holds the line and the fields. SIGTERM with the train/decode dialog open ends
# the program with status 0.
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
JOB = camera_job(SERIAL, TOOL).replace(
    "NumCameras=1\r\n", "NumCameras=1\r\n[File]\r\nUsed=1\r\nFormat.FileType=CSV\r\nDataFile=@DIR@/people.csv\r\n")
PEOPLE = "K000,NED,ORR\r\nK001,ANN,LEE\r\nK002,BOB,RAY\r\nK003,CY,DEE\r\n"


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

    # The threshold item's button without a picture.
    for _ in range(30):
        if sheet.exists(role="push button", name="Threshold"):
            break
        p.key("Down")
    sheet.find(role="push button", name="Threshold").click()
    answer_box(p, "Unable to change Ocr Address threshold.")
    check(not p.exists(role="dialog", name="OCR Address Threshold"), "no threshold dialog without a picture")

    # Train / Test: nothing read without a picture.
    sheet.find(role="push button", name="Train / Test...").click()
    train = p.window(role="dialog", name="OCR Address Train/Decode")
    chars = train.find(role="table", name="Characters")
    check(chars.row_count() == 0, "nothing read without a picture")
    check(train.find(role="text", name="Decode time").text == "", "no decode time without a picture")

    # The test against the data file's records.
    train.find(role="push button", name="Test...").click()
    test = p.window(role="dialog", name="OCR Address Test")
    test.find(role="radio button", name="Record").wait(lambda n: n.checked, "Record mode with a data file loaded")
    check(test.find(role="label", name="Enter a record number and press 'Test' to check the record.") is not None,
          "the record mode's description")
    record = test.find(role="text", name="Record:")
    record.set_text("0")
    test.find(role="push button", name="Test").click()
    answer_box(p, "Please enter a record number between 1 and 4.")
    record.set_text("2")
    test.find(role="push button", name="Test").click()
    result = p.window(role="dialog", name="OCR Address Test Result")
    check(result.exists(role="label", name="Didn't Match (pass rate)"), "nothing read never matches:\n" + result.dump())
    check(result.find(role="text", name="Test:").text == "ANNLEE", "the record's fields 2 and 3")
    p.screenshot("scenario-ocr-address-test-result", result)
    result.find(role="push button", name="Done").click()
    result.wait_gone()
    test.find(role="radio button", name="Typed text").click()
    test.find(role="label", name="Test:")
    test.find(role="push button", name="Close").click()
    test.wait_gone()

    # OK, then the job saved with the line and the fields.
    sheet.find(role="push button", name="OK").click()
    sheet.wait_gone()
    p.main.activate()
    p.key("ctrl+s")
    p.wait(lambda: "OCR.LineNumber=2" in p.read("address.cjb"), "the address line saved in the job")
    fields = p.read("address.cjb").split("OCR.DataFields=")[1].splitlines()[0]
    check([f for f in fields.split(",") if f] == ["1", "2"], "the data fields saved from 0: %r" % fields)

    # SIGTERM with the train/decode dialog open.
    p.main.find(role="push button", name="Tool properties").click()
    sheet = p.window(role="dialog", name="OCR Address Tool")
    sheet.find(role="push button", name="Train / Test...").click()
    p.window(role="dialog", name="OCR Address Train/Decode")
    check(p.terminate() == 0, "SIGTERM with the train/decode dialog open ends with status 0")
