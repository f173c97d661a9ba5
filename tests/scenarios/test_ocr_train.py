#!/usr/bin/python3
# An OCR tool set up and trained in the running program. The job has a simulated triggered
# USB camera whose pictures show the printed text "ZV42", and a TCP results client. The
# operator adds an OCR tool from the camera panel's Add Tool menu (answering "No" to the
# font question and naming a first, empty font file), takes a picture, opens the tool's
# sheet, makes another new font file with "New...", opens "Train / Decode...", types
# the characters under the read ones and trains them, the printed "4" as the letter "é"
# given as "e" and a combining accent (as some input methods send it), which training
# makes one letter: the font file then holds the four glyphs with the letter as one, in
# version 1 with the letter as its byte in code page 1252, the page's grid lists them,
# the dialog reads "ZVé2", and after OK the tool reads "ZVé2" on the next pictures
# and the result reaches the TCP client with the letter as its byte in code page 1252 (no
# data file is loaded). A train text of the wrong length is refused, and so is one holding
# a character the font cannot hold, by a box naming it. The threshold dialog opens from the
# page; "Outline OCR" toggled through its
# accessible action reads again and outlines the four characters; "*Apply Now*" applies the
# page. The font file's name is in the job once it is saved. SIGTERM with the training
# dialog open ends the program cleanly.
import os
import re

from cameraline import camera_job, fire
from toolsheetline import connect_client, read_result, results_config
from zvscenario import Peer, Program, check

SERIAL = 5811
TEXT = "ZV42"
# What the printed text is trained as: one glyph per character, "é" included.
TRAINED = "ZV\u00e92"
# How it is typed: the letter "e" and the combining acute accent after it.
TYPED = "ZVe\u03012"

# A 5 x 7 block font of the characters printed, one string per row.
GLYPHS = {
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
}


def text_picture(text, scale=8, gap=3):
    """A 640 x 480 grey picture (binary PGM) of the text printed dark on light paper."""
    width, height = 640, 480
    pixels = bytearray([225]) * (width * height)
    advance = (5 + gap) * scale
    x0 = (width - advance * len(text) + gap * scale) // 2
    y0 = (height - 7 * scale) // 2
    for i, ch in enumerate(text):
        for row, bits in enumerate(GLYPHS[ch]):
            for col, bit in enumerate(bits):
                if bit != "1":
                    continue
                for dy in range(scale):
                    start = (y0 + row * scale + dy) * width + x0 + i * advance + col * scale
                    pixels[start:start + scale] = bytes([30]) * scale
    return b"P5\n640 480\n255\n" + bytes(pixels)


class TextCamera(Peer):
    """The simulated camera, its picture folder holding the printed text."""

    def start(self, folder, usb_folder):
        with open(os.path.join(usb_folder, "text.pgm"), "wb") as f:
            f.write(text_picture(TEXT))
        super().start(folder, usb_folder)


def answer(p, text, button="OK"):
    box = p.window(role="alert")
    labels = [label.name for label in box.find_all(role="label")]
    check(any(text in label for label in labels), "the message %r: %r" % (text, labels))
    box.find(role="push button", name=button).click()
    box.wait_gone()


camera = TextCamera("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", str(SERIAL))
files = {"ocr.cjb": camera_job(SERIAL), "ZentrovaSettings.cfg": results_config()}
with Program(files=files, args=["ocr.cjb"], usb_sim=True, peers=[camera]) as p:
    client = connect_client(p)
    p.main.find(role="page tab", name="Camera").click()
    tools = p.main.find(role="table", name="Tools")

    # Add Tool > Add OCR tool: the font question, "No" and a new empty font file, then the
    # tool and its sheet with both OCR pages.
    p.main.find(role="push button", name="Add Tool").click("ShowMenu")
    item = p.find(role="menu item", name="Add OCR tool")
    item.wait(lambda n: n.enabled, "Add OCR tool to be enabled")
    item.mouse_click()
    box = p.window(role="alert")
    question = [label.name for label in box.find_all(role="label")]
    check(any("Do you want to use an existing OCR font file?" in text for text in question),
          "the font question: %r" % question)
    box.find(role="push button", name="No").click()
    box.wait_gone()
    first = p.path("first.cfb")
    save = p.window(role="dialog", name="New OCR Font File")
    save.find(role="text", name="File name:").set_text(first)
    save.find(role="push button", name="Save").click()
    save.wait_gone()
    p.wait(lambda: os.path.exists(first), "the first, empty font file")
    sheet = p.window(role="dialog", name="OCR Tool")
    check(sheet.find(role="text", name="File:").text == first, "the new tool reads with the first font file")
    tabs = [t.name for t in sheet.find_all(role="page tab")]
    check(tabs[:3] == ["OCR", "OCR (more)", "Match"], "the sheet's pages: %r" % tabs)
    check(sheet.find(role="text", name="Name:").text == "OCR1", "the new tool's name")
    tools.wait(lambda n: n.row_count() == 1 and n.cell(0, 0) == "OCR1", "OCR1 in the grid")
    sheet.find(role="push button", name="OK").click()
    sheet.wait_gone()

    # A picture of the text; without a font nothing is read as passing.
    line = read_result(p, camera, client)
    check(line.startswith("1:F:"), "no font, no pass: %r" % line)

    p.main.find(role="push button", name="Tool properties").click()
    sheet = p.window(role="dialog", name="OCR Tool")
    # The longest time-out the page allows: a busy machine can use up the default 50 ms.
    sheet.find(role="text", name="Decode timeout (ms):").set_text("1000")
    font = p.path("zv.cfb")
    sheet.find(role="push button", name="New...").click()
    dialog = p.window(role="dialog", name="New OCR Font File")
    dialog.find(role="text", name="File name:").set_text(font)
    dialog.find(role="push button", name="Save").click()
    dialog.wait_gone()
    sheet.find(role="text", name="File:").wait(lambda n: n.text == font, "the new font file in the page")
    p.wait(lambda: os.path.exists(font), "the empty font file to be written")

    # Train / Decode: four characters read, none known yet.
    sheet.find(role="push button", name="Train / Decode...").click()
    train = p.window(role="dialog", name="OCR Train/Decode")
    read = train.find(role="text", name="Read:")
    read.wait(lambda n: n.text == "????", "four unknown characters read")
    scores = train.find(role="table", name="Scores")
    scores.wait(lambda n: n.row_count() == 4, lambda: "one score row per character: %d" % scores.row_count())

    # A train text of the wrong length is refused and trains nothing.
    train_field = train.find(role="text", name="Train:")
    train_field.set_text("ZV", wait=False)
    train.find(role="push button", name="Train").click()
    answer(p, "The length of the read string doesn't equal the length of the train string.")
    size = os.path.getsize(font)

    # A character the font cannot hold is named, never met with advice about the search
    # rectangle, and trains nothing.
    train_field.set_text("ZV4\U0001F600")
    train.find(role="push button", name="Train").click()
    box = p.window(role="alert")
    labels = [label.name for label in box.find_all(role="label")]
    check(any("The font cannot hold the character" in t and "(U+1F600)" in t for t in labels),
          "the character named: %r" % labels)
    check(not any("search rectangle" in t for t in labels), "no search-rectangle advice: %r" % labels)
    box.find(role="push button", name="OK").click()
    box.wait_gone()
    check(os.path.getsize(font) == size, "nothing trained")

    # The accent after its letter, as some input methods send it: one letter, one glyph.
    train_field.set_text(TYPED, wait=False)
    train_field.wait(lambda n: n.text in (TYPED, TRAINED), lambda: "the text set: %r" % train_field.text)
    train.find(role="push button", name="Train").click()
    read.wait(lambda n: n.text == TRAINED, "the text read with the trained font")
    p.wait(lambda: os.path.getsize(font) > size, "the trained glyphs in the font file")
    # A letter of code page 1252 keeps the font in version 1, which earlier versions read.
    p.wait(lambda: p.read_bytes("zv.cfb")[8:12] == b"\x01\x00\x00\x00" and b"\x01\x00\xe9" in p.read_bytes("zv.cfb"),
           lambda: "the letter as its byte in a version 1 font: %r" % p.read_bytes("zv.cfb")[:40])
    grid = sheet.find(role="table", name="OCR Font")
    grid.wait(lambda n: n.row_count() == 4, "the four glyphs in the page's grid")
    check(sorted(grid.cell(r, 0) for r in range(4)) == sorted(TRAINED), "the glyphs' labels")
    p.screenshot("scenario-ocr-train-decode", train)
    for window in (sheet, train):
        unnamed = window.unnamed_controls()
        check(not unnamed, "every control of %r is named: %r" % (window, unnamed))

    # The threshold dialog opens from the page; "*Apply Now*" applies the page at once.
    sheet.activate()
    sheet.find(role="push button", name="Threshold...").click()
    threshold = p.window(role="dialog", name="OCR Threshold")
    chars = threshold.find(role="label", name=re.compile(r"^\d+ chars in "))
    outline = threshold.find(role="check box", name="Outline OCR")

    def read_again():
        # A click of a box reads again (its action only toggles it, so the pointer clicks);
        # clicked twice, the box is as it was.
        for _ in range(2):
            was = outline.checked
            outline.mouse_click()
            outline.wait(lambda n: n.checked != was, "the box to change")
    p.wait_reading(lambda: chars.name.startswith("4 chars"), read_again, "the four characters found")

    # A screen reader toggles the box through its action, without a click: the dialog reads
    # again and outlines the characters it found (the box toggled off and on again while a
    # read that its time-out cut short finds fewer).
    image = threshold.find(name="Image")
    check("0 character outlines" in image.description, "no outlines yet: %r" % image.description)

    def toggle_again():
        for _ in range(2):
            was = outline.checked
            outline.click("Toggle")
            outline.wait(lambda n: n.checked != was, "the box to change")
    outline.click("Toggle")
    outline.wait(lambda n: n.checked, "the box to be checked")
    p.wait_reading(lambda: "4 character outlines" in image.description, toggle_again,
                   "the four characters outlined")
    applies = p.stderr.count("  T3: ")
    threshold.find(role="push button", name="*Apply Now*").click()
    p.wait(lambda: p.stderr.count("  T3: ") > applies, "the page to be applied")
    threshold.find(role="push button", name="OK").click()
    threshold.wait_gone()

    sheet.find(role="push button", name="OK").click()
    sheet.wait_gone()
    train.wait_gone()

    # The tool reads the text on the next pictures and the result reaches the client. A read
    # stops at the tool's time-out, which a busy machine can still use up: that read fails,
    # and the next picture is read. A pass is always the text, its letter the byte 0xE9.
    passes = []

    def read_passes():
        line = read_result(p, camera, client)
        check(line in ("1:P:ZV\ufffd2", "1:F:"), "the read at the client: %r" % line)
        if line.startswith("1:P:"):
            passes.append(line)
        return len(passes) >= 2
    p.wait(read_passes, "two reads of the text at the client")
    check(client.data.count(b"1:P:" + TRAINED.encode("cp1252") + b"\r") == 2, "the reads' bytes: %r" % client.data)

    p.main.activate()
    p.key("ctrl+s")
    p.wait(lambda: "OCR.FontFile=" + font in p.read("ocr.cjb"), "the font file in the saved job")

    # SIGTERM with the training dialog open ends the program cleanly.
    p.main.find(role="push button", name="Tool properties").click()
    sheet = p.window(role="dialog", name="OCR Tool")
    sheet.find(role="push button", name="Train / Decode...").click()
    p.window(role="dialog", name="OCR Train/Decode")
    check(p.terminate() == 0, "SIGTERM with the training dialog open ends with status 0")
