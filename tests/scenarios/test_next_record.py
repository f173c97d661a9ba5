#!/usr/bin/python3
# The next sequential record on a line in sequential-record mode: the run screen's
# "Next Record..." button opens the dialog with the record the engine expects next; what
# the operator enters there becomes the engine's expectation (the dialog shows it when it
# opens again); a number that is not a whole number above zero is refused with its message
# and changes nothing, and Cancel leaves the engine's record as it was.
import re

from runscreenline import CONFIG, RunScreenLine
from zvscenario import check

line = RunScreenLine("127.0.39.51", "127.0.39.52")
line.files["ZentrovaSettings.cfg"] = CONFIG.replace("[System]\n", "[System]\nSequentialRecordMode=1\n")


def open_dialog(p):
    p.main.find(role="push button", name="Next Record...").click()
    dialog = p.window(role="dialog", name="Next Sequential Record")
    return dialog, dialog.find(role="text", name="Record:")


def answer_box(p, text):
    box = p.window(role="alert", name=re.compile("Zentrova"))
    check(box.exists(role="label", name=re.compile(re.escape(text))), "a message %r:\n%s" % (text, box.dump()))
    box.find(role="push button", name="OK").click()
    box.wait_gone()


with line.program() as p:
    # The button is shown only in sequential-record mode.
    line.start(p)

    # A new engine expects the first record.
    dialog, edit = open_dialog(p)
    check(edit.text == "1", "the engine's next record on opening: %r" % edit.text)
    p.screenshot("next-sequential-record", dialog)

    # Refused numbers leave the dialog open with the number still to be corrected.
    for typed, message in (("x", "Please enter an integer."), ("0", "Invalid record number."),
                           ("-4", "Invalid record number.")):
        edit.set_text(typed)
        dialog.find(role="push button", name="OK").click()
        answer_box(p, message)
        check(dialog.exists(role="text", name="Record:"), "the dialog stays open after %r" % typed)

    edit.set_text("3")
    dialog.find(role="push button", name="OK").click()
    dialog.wait_gone()

    # The engine took record 3: the dialog opens with it.
    dialog, edit = open_dialog(p)
    check(edit.text == "3", "the engine's next record after OK: %r" % edit.text)
    edit.set_text("4")
    dialog.find(role="push button", name="Cancel").click()
    dialog.wait_gone()

    dialog, edit = open_dialog(p)
    check(edit.text == "3", "Cancel changes nothing: %r" % edit.text)
    dialog.find(role="push button", name="Cancel").click()
    dialog.wait_gone()
