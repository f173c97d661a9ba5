#!/usr/bin/python3
# Ctrl+Alt+3 opens the Debug dialog and Ctrl+Alt+4 the slot configuration whatever order
# the operator lets the three keys go in, like every other shortcut.
import os

os.environ.setdefault("ZV_SCENARIO_WM", "openbox")
from zvscenario import Program  # noqa: E402

ORDERS = [("ctrl", "alt", "{d}"), ("ctrl", "{d}", "alt"), ("alt", "ctrl", "{d}"), ("{d}", "alt", "ctrl")]

with Program() as p:
    for digit, title in (("3", "Debug"), ("4", "Configure Slot:")):
        for order in ORDERS:
            p.main.activate()
            p.press_release(("ctrl", "alt", digit), [key.format(d=digit) for key in order])
            dialog = p.window(role="dialog", name=title)
            if order == ORDERS[0]:
                p.screenshot("scenario-ctrl-alt-%s" % digit, dialog)
            dialog.activate()
            p.key("Escape")
            dialog.wait_gone()
