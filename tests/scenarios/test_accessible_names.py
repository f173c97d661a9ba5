#!/usr/bin/python3
# Every control of the main window and of the Customize Toolbar dialog is named on the bus
# by the text an operator reads: menu items by their text without the padding and the
# accelerator drawn beside it, each toolbar button once (no hidden copies), lists by their
# labels. The toolbar is checked again after a start that restores its saved layout.
from zvscenario import Program, check

MENUS = {
    "File": ["New", "Open...", "Save", "Save As...", "Open Data File...", "Data File Options...", "Image Folder...",
             "Missed Records...", "I/O Test...", "I/O Timing...", "Recent File", "Exit"],
    "Camera": ["Add Camera...", "Remove Camera...", "Properties...", "Run", "Decode Image", "Decode On Tool Update",
               "Reset Pass/Fail Counts"],
    "Run": ["Stop On Error", "Clear Stop Error"],
    "View": ["Toolbar", "Status Bar", "Customize Toolbar...", "Intensity Histogram", "Camera Zoom", "Data",
             "Clear Log", "Options..."],
    "Help": ["About Zentrova..."],
}
ZOOM = ["25%", "50%", "100%", "200%", "400%", "800%"]
TOOLBAR = ["New", "Open", "Save", "Add Camera", "Run"]


def popup_of(item):
    popups = [c for c in item.children() if c.role == "popup menu"]
    check(len(popups) == 1, "%r opens one pop-up" % item)
    return popups[0]


def check_main_window(p):
    bar = p.main.find(role="menu bar")
    check(bar.items("menu item") == list(MENUS), "the menu bar: %r" % bar.items())
    for title, names in MENUS.items():
        popup = popup_of(bar.find(role="menu item", name=title))
        check(popup.items("menu item") == names, "the %s menu: %r" % (title, popup.items()))
    zoom = popup_of(popup_of(bar.find(role="menu item", name="View")).find(
        role="menu item", name="Camera Zoom", showing=False))
    check(zoom.items("menu item") == ZOOM, "the Camera Zoom menu: %r" % zoom.items())

    toolbar = p.main.find(role="tool bar", name="Toolbar")
    # Every button the toolbar holds, shown or not (Qt's own hidden extension button aside).
    buttons = [b for b in toolbar.children() if b.role == "push button" and b.name]
    check([b.name for b in buttons] == TOOLBAR, "each toolbar button once: %r" % [b.name for b in buttons])
    check(all(b.showing for b in buttons), "every toolbar button shows")
    unnamed = p.main.unnamed_controls()
    check(not unnamed, "controls without a name: %r" % unnamed)


with Program() as p:
    check_main_window(p)
    p.menu("View", "Customize Toolbar...")
    dialog = p.window(role="dialog", name="Customize Toolbar")
    for label in ("Available toolbar buttons:", "Current toolbar buttons:"):
        dialog.find(role="list", name=label)
    for label in ("Text options:", "Icon options:"):
        dialog.find(role="combo box", label=label)
    unnamed = dialog.unnamed_controls()
    check(not unnamed, "controls of the dialog without a name: %r" % unnamed)
    dialog.find(role="push button", name="Close").click()
    dialog.wait_gone()
    p.menu("File", "Exit")
    check(p.wait_exit() == 0, "the program ends with status 0")

    # Started again, the program applies the layout it saved to the toolbar.
    p.restart()
    check_main_window(p)
    p.screenshot("scenario-accessible-names")
