#!/usr/bin/python3
# SIGTERM while one of the main window's dialogs is open ends the program with status 0 and
# keeps what OK applied before: the options and the image folder are in ZVSystem.cfg, the
# operator who logged in leads the recent list. What the open dialog holds is not applied.
from mainwindow_common import settings_file
from zvscenario import Program, check


def apply_options(p):
    p.menu("View", "Options...")
    dialog = p.window(role="dialog", name="Options")
    dialog.find(role="check box", name="Show disabled printers").click()  # shown by default: now hidden
    dialog.find(role="push button", name="OK").click()
    dialog.wait_gone()


def open_options(p):
    p.menu("View", "Options...")
    dialog = p.window(role="dialog", name="Options")
    dialog.find(role="check box", name="Show disabled diverters").click()  # not applied
    return dialog


def open_image_folder(p):
    p.menu("File", "Image Folder...")
    dialog = p.window(role="dialog", name="Image Folder")
    dialog.find(role="text", label="Folder:").set_text(p.path("Elsewhere"))  # not applied
    return dialog


def open_login(p):
    p.main.find(role="push button", name="Log out / Change operator").click()
    box = p.window(role="alert")
    box.find(role="push button", name="Yes").click()
    dialog = p.window(role="dialog", name="Operator Login")
    dialog.find(role="text").set_text("Never Applied")
    return dialog


for name, opener in [("Options", open_options), ("Image Folder", open_image_folder), ("Operator Login", open_login)]:
    with Program() as p:
        apply_options(p)
        p.menu("File", "Image Folder...")
        dialog = p.window(role="dialog", name="Image Folder")
        dialog.find(role="text", label="Folder:").set_text(p.path("Shots"))
        dialog.find(role="push button", name="OK").click()
        dialog.wait_gone()
        opener(p)
        check(p.terminate() == 0, "SIGTERM with %s open ends with status 0" % name)
        state = p.read("ZVSystem.cfg")
        for line in ["System.ShowDisabledPrinters=0\r\n", "System.ShowDisabledDiverters=1\r\n",
                     "SaveImageDir=%s\r\n" % p.path("Shots"), "Operator0=Ann Miller\r\n"]:
            check(line in state, "%s open at SIGTERM: %r in ZVSystem.cfg:\n%s" % (name, line, state))
        check("Never Applied" not in state and "Elsewhere" not in state, "nothing of the open dialog:\n" + state)
