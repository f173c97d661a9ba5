#!/usr/bin/python3
# View > Customize Toolbar opens the dialog; a button moved from the available buttons to
# the current ones appears on the toolbar, the dialog closes with Close, and the toolbar's
# new layout is what the program saves when it closes.
from zvscenario import Program, check

with Program() as p:
    toolbar = p.main.find(role="tool bar", name="Toolbar")
    before = toolbar.items("push button")
    check("Remove Camera" not in before, "Remove Camera is not on the toolbar at first: %r" % before)
    p.menu("View", "Customize Toolbar...")
    dialog = p.window(role="dialog", name="Customize Toolbar")
    available = dialog.find(role="list", name="Available toolbar buttons:")
    current = dialog.find(role="list", name="Current toolbar buttons:")
    check(current.items() == ["New", "Open", "Save", "Separator", "Add Camera", "Separator", "Run"],
          "the current buttons: %r" % current.items())
    check(dialog.find(role="combo box", label="Text options:").name == "Selective text on right",
          "the text option in force")
    item = available.find(role="list item", name="Remove Camera")
    item.mouse_click()
    item.wait(lambda n: n.selected, "to be selected")
    dialog.find(role="push button", name="Add ->").click()
    current.wait(lambda n: n.items()[-1:] == ["Remove Camera"], "Remove Camera among the current buttons")
    available.wait(lambda n: "Remove Camera" not in n.items(), "Remove Camera to leave the available buttons")
    p.screenshot("scenario-customize-toolbar", dialog)
    dialog.find(role="push button", name="Close").click()
    dialog.wait_gone()
    check([w.role for w in p.windows()] == ["frame"], "only the main window is left")
    toolbar.wait(lambda n: n.items("push button")[-1:] == ["Remove Camera"], "Remove Camera on the toolbar")
    p.menu("File", "Exit")
    check(p.wait_exit() == 0, "the program ends with status 0")

    # The layout comes back when the program starts again.
    p.restart()
    toolbar = p.main.find(role="tool bar", name="Toolbar")
    check(toolbar.items("push button")[-1:] == ["Remove Camera"],
          "the saved layout is restored: %r" % toolbar.items("push button"))
