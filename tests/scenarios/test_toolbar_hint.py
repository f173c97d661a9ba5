#!/usr/bin/python3
# A toolbar button's prompt stays in the status bar only while the pointer is on the button.
# The pointer rests on Add Camera (its prompt "Add a camera to the job" shows), the right
# button opens the bars' menu there, and the pointer goes to the status bar while that menu
# has it; the menu is closed with Escape or with a click beside it. The button was never
# told the pointer left it, yet its prompt goes, and the button shows it again when the
# pointer comes back onto it. The pointer leaving the button the plain way takes it too.
import os

os.environ.setdefault("ZV_SCENARIO_WM", "openbox")
os.environ.setdefault("ZV_SCENARIO_SCREEN", "1600x1000x24")
from histogramline import popup_at  # noqa: E402
from zvscenario import Atspi, Program  # noqa: E402

PROMPT = "Add a camera to the job"


def pointer(x, y, what="abs"):
    Atspi.generate_mouse_event(int(x), int(y), what)


def close_with_escape(p, rest):
    p.key("Escape")


def close_with_click(p, rest):
    pointer(rest[0], rest[1], "b1c")


with Program() as p:
    status = p.main.find(role="status bar", name="Status bar")
    button = p.main.find(role="push button", name="Add Camera")
    bx, by, bw, bh = button.extents
    sx, sy, sw, sh = status.extents
    # A place on the status bar, which writes no text of its own.
    rest = (sx + sw // 3, sy + sh // 2)

    def onto_button():
        # Two moves: a move to where the pointer already is sends no event.
        pointer(bx + bw // 2 + 1, by + bh // 2)
        pointer(bx + bw // 2, by + bh // 2)
        status.wait(lambda n: n.description == PROMPT, "the button's prompt with the pointer on it")

    def off_to_status_bar(what):
        pointer(rest[0] + 2, rest[1])
        pointer(rest[0], rest[1])
        status.wait(lambda n: n.description != PROMPT, "the prompt to go once the pointer is off the button (%s)" % what)

    onto_button()
    off_to_status_bar("moved off")

    for name, close in (("the menu closed with Escape", close_with_escape),
                        ("the menu closed with a click beside it", close_with_click)):
        onto_button()
        cx, cy = bx + bw // 2, by + bh // 2
        pointer(cx, cy, "b3c")
        p.wait(lambda: popup_at(p, cx, cy), "the bars' menu at the pointer")
        # The pointer leaves the button while the menu has it.
        pointer(rest[0] + 2, rest[1])
        pointer(rest[0], rest[1])
        close(p, rest)
        p.wait(lambda: not popup_at(p, cx, cy), "the bars' menu to close")
        off_to_status_bar(name)
        p.screenshot("toolbar-hint-cleared", p.main)

    # The button still gives its prompt afterwards.
    onto_button()
    off_to_status_bar("moved off again")
