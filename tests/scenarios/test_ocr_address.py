#!/usr/bin/python3
# An OCR address tool set up, trained and tested in the running program. The job has a
# simulated triggered USB camera, a CSV data file and an OCR address tool whose font the
# fixture program trained with the program's own OCR; the camera's pictures show a
# three-row address block ("ZV", "ANN LEE", "42"). The operator opens the tool's sheet
# from the camera panel, types "Address line" 2 and "Data fields" 2,3 into the property
# grid and applies. Before the camera has taken a picture, the threshold item's button
# says that no image is available and changes nothing, "Train / Test..." reads nothing and
# "Test..." gives "Didn't Match (pass rate)" for record 2 (record 0 is refused with the
# record count). The saved job holds the line and the fields. Then the camera takes the
# picture and the tool reads the middle row, "ANNLEE", in the camera panel; "Train /
# Test..." shows the middle row's six characters with their scores; F2 on the first one's
# "Train" cell opens its editor, a text "Train" below the grid "Characters", focused: a
# character set through its editable text and Escape leave the cell empty, a character
# typed and Enter store it, and the operator trains it (the font file is written with no
# more "Q" for the dropped one, and the row read again), "Test..." against record 2
# ("ANN", "LEE") says "Matched" and against record 1 ("NED", "ORR") "Didn't Match". The
# threshold item's button now opens the threshold dialog: a new value and "*Apply Now*"
# apply it at once (the dialog and the sheet cancelled afterwards), and the saved job
# holds it. In the train/decode dialog again, "Q" set in the first "Train" cell through
# the editor and Enter, then "Train", put one more "Q" into the font file. SIGTERM with
# the train/decode dialog open ends the program with status 0.
import os
import re
import shutil
import subprocess
import tempfile

from cameraline import camera_job
from zvscenario import BUILD_DIR, Node, Peer, Program, check
from gi.repository import Atspi  # noqa: E402 (after the harness has chosen its version)

SERIAL = 5959
FONT = "address.cfb2"
BLOCK = "ZV|ANN LEE|42"  # the rows of the address block, top first
THRESHOLD = 112

# The simulated camera's pictures arrive turned by 180 degrees (a camera mounted upside
# down): the job's camera turns them upright.
TOOL = ("[Camera.0.Tool.0]\r\nTool.Type=3\r\nTool.Name=ADDR1\r\nTool.DecodeTimeout=1000\r\n"
        "Tool.SearchRectActive=1\r\nTool.SearchRect=20,80,600,300\r\n"
        "OCR.LineNumber=1\r\nOCR.MinimumScore=50\r\nOCR.Threshold=128\r\nOCR.MaxInterCharGapVert=3\r\n"
        "OCR.FontFile=%s\r\nOCR.RulePassRate=100\r\nOCR.RuleCommonSubs=1\r\n")
JOB = camera_job(SERIAL, TOOL).replace("Trigger=1\r\n", "Trigger=1\r\nOrientation=2\r\n").replace(
    "NumCameras=1\r\n", "NumCameras=1\r\n[File]\r\nUsed=1\r\nFormat.FileType=CSV\r\nDataFile=@DIR@/people.csv\r\n")
PEOPLE = "K000,NED,ORR\r\nK001,ANN,LEE\r\nK002,BOB,RAY\r\nK003,CY,DEE\r\n"


def make_fixtures(folder):
    """The trained font and the picture of the address block, made by the fixture program."""
    out = subprocess.run([os.path.join(BUILD_DIR, "tests", "ocr_address_fixture"), folder, FONT, BLOCK],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    check(out.returncode == 0, "the fixtures: %s" % out.stdout.decode(errors="replace"))
    return os.path.join(folder, FONT), os.path.join(folder, "address1.raw")


def font_labels(font):
    """The labels of the font file's entries, read by the fixture program."""
    out = subprocess.run([os.path.join(BUILD_DIR, "tests", "ocr_address_fixture"), "--labels", font],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    check(out.returncode == 0, "the font's labels: %s" % out.stdout.decode(errors="replace"))
    return out.stdout.decode().split()


def open_train_cell(p, train, chars, row):
    """F2 on the row's "Train" cell: its editor, found on the bus below the grid, focused."""
    cell = Node(chars._table().get_accessible_at(row, 2), p)
    cell.mouse_click()
    # The key goes to the active window: on a loaded machine the dialog may not be active
    # yet when the click is sent, nor the cell current.
    train.activate()
    cell.wait(lambda n: n.focused, "the Train cell current")
    p.key("F2")
    return train.cell_editor("Train", "Characters")


def show_picture(p, camera, picture):
    """The camera takes the picture, the trigger repeated until the camera is armed."""
    def fired():
        before = len(camera.lines())
        camera.send("picture 6 %s" % picture)
        p.wait(lambda: any(re.match(r"(fired|not armed|error)", l) for l in camera.lines()[before:]),
               "the camera's answer")
        answer = [l for l in camera.lines()[before:] if re.match(r"(fired|not armed|error)", l)][0]
        check(not answer.startswith("error"), "the camera: %s" % answer)
        return answer.startswith("fired")
    p.wait(fired, "the camera to fire")


def open_sheet(p):
    p.main.find(role="push button", name="Tool properties").click()
    return p.window(role="dialog", name="OCR Address Tool")


def click_grid(sheet):
    """A click on the property grid's first item."""
    grid = sheet.find(name="Properties")
    x, y, w, h = grid.extents
    Atspi.generate_mouse_event(x + 40, y + 8, "b1c")
    sheet.find(role="text", name="Name")


def threshold_button(sheet, p):
    """Moves the property grid's selection to the threshold item and returns its button."""
    for _ in range(30):
        if sheet.exists(role="push button", name="Threshold"):
            return sheet.find(role="push button", name="Threshold")
        p.key("Down")
    check(False, "no threshold item in the grid")


def test_record(p, test, number):
    """Tests the read against the record; returns the verdict's labels and the test text,
    the result closed."""
    record = test.find(role="text", name="Record:")
    record.set_text(str(number))
    test.find(role="push button", name="Test").click()
    result = p.window(role="dialog", name="OCR Address Test Result")
    labels = [label.name for label in result.find_all(role="label")]
    text = result.find(role="text", name="Test:").text
    read = result.find(role="text", name="Read:").text
    return result, labels, text, read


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


scratch = tempfile.mkdtemp(prefix="zv-ocr-address-page-")
try:
    font, picture = make_fixtures(scratch)
    camera = Peer("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", str(SERIAL))
    files = {"address.cjb": JOB % font, "people.csv": PEOPLE}
    with Program(files=files, args=["address.cjb"], usb_sim=True, peers=[camera]) as p:
        p.main.find(role="page tab", name="Camera").click()
        tools = p.main.find(role="table", name="Tools")
        tools.wait(lambda n: n.row_count() == 1 and n.cell(0, 0) == "ADDR1", "ADDR1 in the grid")

        # The sheet: the line and the data fields typed into the grid, then applied.
        sheet = open_sheet(p)
        click_grid(sheet)
        type_into(p, grid_edit(sheet, p, "Address line"), "2")
        type_into(p, grid_edit(sheet, p, "Data fields"), "2,3")
        p.key("Down")
        p.screenshot("scenario-ocr-address-page", sheet)
        sheet.find(role="push button", name="Apply").click()

        # The threshold item's button without a picture.
        threshold_button(sheet, p).click()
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
        result, labels, text, read = test_record(p, test, 2)
        check("Didn't Match (pass rate)" in labels, "nothing read never matches: %r" % labels)
        check(text == "ANNLEE" and read == "", "the record's fields 2 and 3 against nothing: %r %r" % (text, read))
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

        # The camera takes the picture of the address block: the tool reads the middle row.
        show_picture(p, camera, picture)
        tools.wait(lambda n: n.cell(0, 3) == "ANNLEE", "the address line read in the camera panel")

        # Train / Test: the middle row's characters with their scores.
        sheet = open_sheet(p)
        sheet.find(role="push button", name="Train / Test...").click()
        train = p.window(role="dialog", name="OCR Address Train/Decode")
        # The sheet clicked, then the dialog again: the dialog, which belongs to the sheet
        # and is not blocked by it, takes the input back from it.
        sheet.activate()
        train.activate()
        chars = train.find(role="table", name="Characters")
        decode_again = train.find(role="push button", name="Decode Again")
        p.wait_reading(lambda: [chars.cell(r, 0) for r in range(chars.row_count())] == list("ANNLEE"),
                       decode_again.click, "the middle row's characters read")
        scores = [float(chars.cell(r, 1)) for r in range(chars.row_count())]
        check(all(50 <= s <= 100 for s in scores), "every character's score passes: %r" % scores)
        train.find(role="text", name="Decode time").wait(lambda n: n.text.startswith("Time to decode: "),
                                                         "the decode time shown")
        p.screenshot("scenario-ocr-address-train", train)

        # A character trained: the true character typed under the first one read. A
        # character set through the editor's editable text and Escape leave the cell.
        written = os.stat(font).st_mtime_ns
        untrained = font_labels(font)
        editor = open_train_cell(p, train, chars, 0)
        check(editor.text == "", "an empty train cell: %r" % editor.text)
        editor.set_text("Q")
        p.key("Escape")
        editor.wait_gone()
        check(chars.cell(0, 2) == "", "Escape leaves the train cell: %r" % chars.cell(0, 2))
        editor = open_train_cell(p, train, chars, 0)
        p.type("A")
        editor.wait(lambda n: n.text == "A", "the typed character in the editor")
        p.screenshot("scenario-ocr-address-train-editor", train)
        p.key("Return")
        editor.wait_gone()
        chars.wait(lambda n: n.cell(0, 2) == "A", "the train text in the grid")
        check(not train.exists(role="text", name="Train"), "no editor on the bus once the cell is stored")
        train.find(role="push button", name="Train").click()
        p.wait(lambda: os.stat(font).st_mtime_ns != written, "the font file written with the trained character")
        check(font_labels(font).count("Q") == untrained.count("Q"),
              "the dropped character is not trained: %r" % font_labels(font))
        p.wait_reading(lambda: [chars.cell(r, 0) for r in range(chars.row_count())] == list("ANNLEE")
                       and chars.cell(0, 2) == "", decode_again.click, "the row read again after training")
        unnamed = train.unnamed_controls()
        check(not unnamed, "every control of the train dialog is named: %r" % unnamed)

        # The test against the matching record and another one.
        train.find(role="push button", name="Test...").click()
        test = p.window(role="dialog", name="OCR Address Test")
        test.find(role="text", name="Read:").wait(lambda n: n.text == "ANNLEE", "the read in the test dialog")
        for number, verdict, want in [(2, "Matched", "ANNLEE"), (1, "Didn't Match", "NEDORR")]:
            result, labels, text, read = test_record(p, test, number)
            check(verdict in labels and not any(l.startswith("Didn't") for l in labels if l != verdict),
                  "record %d: %r in %r" % (number, verdict, labels))
            check(text == want and read == "ANNLEE", "record %d's fields against the read: %r %r" % (number, text, read))
            result.find(role="push button", name="Done").click()
            result.wait_gone()
        test.find(role="push button", name="Close").click()
        test.wait_gone()

        # The threshold dialog with the picture: a new value applied at once.
        sheet.activate()
        click_grid(sheet)
        threshold_button(sheet, p).click()
        dialog = p.window(role="dialog", name="OCR Address Threshold")
        dialog.find(role="radio button", name="Fixed").wait(lambda n: n.checked, "the fixed threshold")
        value = dialog.find(role="spin button", name="Threshold value")
        check(value.text == "128", "the tool's threshold in the dialog: %r" % value.text)
        value.set_text(str(THRESHOLD))
        dialog.find(role="push button", name="*Apply Now*").click()
        # Applied at once: cancelling the dialog and the sheet afterwards keeps it.
        dialog.find(role="push button", name="Cancel").click()
        dialog.wait_gone()
        sheet.find(role="push button", name="Cancel").click()
        sheet.wait_gone()
        p.main.activate()
        p.key("ctrl+s")
        p.wait(lambda: "OCR.Threshold=%d" % THRESHOLD in p.read("address.cjb"), "the new threshold saved in the job")

        # A new character trained through the editor's editable text: the font holds it.
        sheet = open_sheet(p)
        sheet.find(role="push button", name="Train / Test...").click()
        train = p.window(role="dialog", name="OCR Address Train/Decode")
        chars = train.find(role="table", name="Characters")
        p.wait_reading(lambda: chars.row_count() > 0, train.find(role="push button", name="Decode Again").click,
                       "the characters read")
        untrained = font_labels(font)
        editor = open_train_cell(p, train, chars, 0)
        editor.set_text("Q")
        p.key("Return")
        editor.wait_gone()
        chars.wait(lambda n: n.cell(0, 2) == "Q", "the new character in the grid")
        train.find(role="push button", name="Train").click()
        p.wait(lambda: font_labels(font).count("Q") == untrained.count("Q") + 1,
               "the first character's picture trained as a \"Q\" in the font file")

        # SIGTERM with the train/decode dialog open.
        check(p.terminate() == 0, "SIGTERM with the train/decode dialog open ends with status 0")
finally:
    shutil.rmtree(scratch, ignore_errors=True)
