#!/usr/bin/python3
# View > Options: the run screen's display options are applied on OK, kept in ZVSystem.cfg
# and shown again after a restart; Cancel changes nothing.
from zvscenario import Program, check

with Program() as p:
    p.menu("View", "Options...")
    dialog = p.window(role="dialog", name="Options")
    diverters = dialog.find(role="check box", name="Show disabled diverters")
    check(diverters.checked, "disabled diverters are shown by default")
    diverters.click()
    diverters.wait(lambda n: not n.checked, "the box to be cleared")
    combo = dialog.find(role="combo box", label="Display controllers:")
    combo.mouse_click()
    p.find(role="list item", name="On right").mouse_click()
    combo.wait(lambda n: n.name == "On right", "On right chosen")
    p.screenshot("scenario-options", dialog)
    dialog.find(role="push button", name="OK").click()
    dialog.wait_gone()
    # Cancel after a change keeps what OK applied.
    p.menu("View", "Options...")
    dialog = p.window(role="dialog", name="Options")
    dialog.find(role="check box", name="Show disabled printers").click()
    dialog.find(role="push button", name="Cancel").click()
    dialog.wait_gone()
    check(p.terminate() == 0, "the program ends")
    state = p.read("ZVSystem.cfg")
    for line in ["System.ShowDisabledDiverters=0\r\n", "System.ShowDisabledPrinters=1\r\n", "CtrlrDisplay=1\r\n"]:
        check(line in state, "%r in ZVSystem.cfg:\n%s" % (line, state))
    p.restart()
    p.menu("View", "Options...")
    dialog = p.window(role="dialog", name="Options")
    check(not dialog.find(role="check box", name="Show disabled diverters").checked, "kept after the restart")
    check(dialog.find(role="check box", name="Show disabled printers").checked, "Cancel kept the printers")
    check(dialog.find(role="combo box", label="Display controllers:").name == "On right", "the controllers' place")
