#!/usr/bin/python3
# The status bar's first pane is what a screen reader reads and hears: a toolbar button's
# prompt with the pointer on it, a menu item's prompt as the keyboard walks the menu, and
# "Ready" again after each. The pane's name on the accessibility bus is the text on the
# screen, and every change is told on the bus as a name change of that pane (a listener
# registered before the program starts hears it).
from gi.repository import GLib

from zvscenario import Atspi, Program

BUTTON_PROMPT = "Add a camera to the job"
NEW_PROMPT = "Create a new job"
OPEN_PROMPT = "Open an existing job"

# What the bus told of names changing: (role, parent's role, new name).
heard = []


def on_name_change(event):
    try:
        source = event.source
        name = event.any_data if isinstance(event.any_data, str) else source.get_name()
        parent = source.get_parent()
        heard.append((source.get_role_name(), parent.get_role_name() if parent else "", name or ""))
    except GLib.Error:
        pass  # the object went before it was read


listener = Atspi.EventListener.new(on_name_change)
listener.register("object:property-change:accessible-name")


def pointer(x, y):
    # Two moves: a move to where the pointer already is sends no event.
    Atspi.generate_mouse_event(int(x) + 1, int(y), "abs")
    Atspi.generate_mouse_event(int(x), int(y), "abs")


with Program() as p:
    status = p.main.find(role="status bar", name="Status bar")
    pane = status.find(role="label", name="Ready")
    button = p.main.find(role="push button", name="Add Camera")
    bx, by, bw, bh = button.extents
    sx, sy, sw, sh = status.extents

    def says(text, what):
        """The pane shows and names the text, and the bus told it as the pane's new name."""
        pane.wait(lambda n: n.name == text and n.showing, "the pane to read %r (%s)" % (text, what))
        p.wait(lambda: ("label", "status bar", text) in heard, "the bus to tell the pane's new name %r (%s)" % (text, what))
        del heard[:]

    # A toolbar button's prompt while the pointer is on it; "Ready" once it is off.
    pointer(bx + bw // 2, by + bh // 2)
    says(BUTTON_PROMPT, "the pointer on Add Camera")
    status.wait(lambda n: n.description == BUTTON_PROMPT, lambda: "the status bar's description: %r" % status.description)
    p.screenshot("status-bar-prompt", p.main)
    pointer(sx + sw // 2, sy + sh // 2)
    says("Ready", "the pointer off the button")

    # A menu item's prompt as the keyboard walks the File menu.
    p.main.activate()
    p.key("alt+f")
    file_item = p.main.find(role="menu bar").find(role="menu item", name="File")
    popup = p._wait_popup(file_item)
    says(NEW_PROMPT, "the File menu open on New")
    p.key("Down")
    says(OPEN_PROMPT, "the keyboard on Open...")
    p.screenshot("status-bar-menu-prompt")
    p.key("Escape")
    popup.wait_gone()
    says("Ready", "the menu closed")
    status.wait(lambda n: n.description == "", lambda: "no passing text left: %r" % status.description)
