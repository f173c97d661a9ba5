#!/usr/bin/python3
# Numbers typed into the number fields stay as typed: in Add Camera a slot of 0 is refused
# on Assign with the range message and the focus stays in the field (no camera is added
# under another slot); in File Format Detail a key field of 0 is refused on OK the same
# way; digits typed beyond a field's maximum are kept, not dropped, and refused too.
import os
import re

os.environ.setdefault("ZV_SCENARIO_WM", "openbox")
from zvscenario import Peer, Program, check  # noqa: E402

RANGE = re.compile(r"^Please enter an integer between 1 and (\d+)\.$")


def type_into(p, field, text):
    field.focus()
    p.key("ctrl+a")
    p.type(text)
    field.wait(lambda n: n.text == text, "the field to show %r as typed" % text)


def refuses(p, field, button, numbers):
    """Each number typed into the field and the button clicked: the range message, and after
    its OK the number still as typed with the focus back in the field."""
    for typed in numbers:
        type_into(p, field, typed)
        button.mouse_click()
        refused(p, field, typed)


def refused(p, field, text):
    box = p.window(role="alert")
    labels = [n.name for n in box.find_all(role="label")]
    check(any(RANGE.match(label) for label in labels), "the range message:\n%s" % box.dump())
    box.find(role="push button", name="OK").click()
    box.wait_gone()
    field.wait(lambda n: n.focused, "the focus back in the field")
    check(field.text == text, "the number still as typed: %r" % field.text)


camera = Peer("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", "3161")
with Program(job="mailing.cjb", copy=["mailing.csv"], usb_sim=True, peers=[camera]) as p:
    p.menu("Camera", "Add Camera...")
    dialog = p.window(role="dialog", name="Add Camera")
    dialog.find(name="Preview").wait(lambda n: "Live image" in n.description, "the camera's live preview")
    slot = dialog.find(role="spin button", name="Slot*:")
    assign = dialog.find(role="push button", name=">> Assign >>")
    refuses(p, slot, assign, ("0", "170"))
    p.screenshot("scenario-typed-numbers-add-camera", dialog)
    check(not p.main.exists(role="image", name="Camera 1"), "no camera was added under another slot")
    type_into(p, slot, "1")
    assign.mouse_click()
    p.main.find(role="image", name="Camera 1")
    dialog.find(role="push button", name="Exit").click()
    dialog.wait_gone()

    p.menu("File", "Data File Options...")
    fmt = p.window(role="dialog", name="File Format Detail")
    key = fmt.find(role="spin button", name="Key Field #:")
    before = key.text
    ok = fmt.find(role="push button", name="OK")
    refuses(p, key, ok, ("0", "9999"))
    p.screenshot("scenario-typed-numbers-file-format", fmt)
    type_into(p, key, before)
    ok.mouse_click()
    fmt.wait_gone()
