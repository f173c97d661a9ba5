#!/usr/bin/python3
# File > Save As writes the open job under another name: the dialog offers the job's own
# name, "shift2" typed there writes shift2.cjb, the window's title, the recent jobs and the
# last job follow the new file, and shift1.cjb, the file the job came from, is left byte
# for byte as it was (it holds fewer keys than the program writes, so any write to it
# would show). File > Open then lists both. A job never saved offers "Untitled", without
# the modified mark of its title, from Save As and from Save alike; a cancelled dialog
# leaves the job modified and unsaved.
import os

from zvscenario import DATA_DIR, Program, check

with open(os.path.join(DATA_DIR, "three-cameras.cjb"), "rb") as f:
    SHIFT1 = f.read()


def modify_job(p, title):
    """A column name changed in File > Data File Options: the job is modified."""
    p.menu("File", "Data File Options...")
    dialog = p.window(role="dialog", name="File Format Detail")
    dialog.find(role="text", name="Field Name: 1").set_text("Night Shift")
    dialog.find(role="push button", name="OK").click()
    dialog.wait_gone()
    p.wait(lambda: p.main.name == "*%s - Zentrova" % title, "the modified job's mark in the title")


def save_dialog(p, command, proposed):
    """The save dialog of the File menu's command, offering the name proposed."""
    p.menu("File", command)
    dialog = p.window(role="dialog", name="Save As")
    name = dialog.find(role="text", name="File name:")
    name.wait(lambda n: n.text == proposed, "%s to offer %r (it offers %r)" % (command, proposed, name.text))
    return dialog, name


def recent_jobs(p):
    popup = p.open_menu("File")
    names = [name for name in popup.items("menu item") if name[:2] in ("1 ", "2 ", "3 ", "4 ")]
    p.key("Escape")
    popup.wait_gone()
    return names


with Program(files={"shift1.cjb": SHIFT1}, args=["shift1.cjb"]) as p:
    p.wait(lambda: p.main.name == "shift1.cjb - Zentrova", "the job's name in the title")
    popup = p.open_menu("File")
    p.screenshot("scenario-save-as-file-menu", popup)
    p.key("Escape")
    popup.wait_gone()
    modify_job(p, "shift1.cjb")
    dialog, name = save_dialog(p, "Save As...", "shift1.cjb")
    p.screenshot("scenario-save-as-dialog", dialog)
    name.set_text("shift2")
    dialog.find(role="push button", name="Save").click()
    dialog.wait_gone()
    p.wait(lambda: p.main.name == "shift2.cjb - Zentrova", "the new name in the title, without the modified mark")
    check(p.exists_file("shift2.cjb") and not p.exists_file("shift2"), "the job is written as shift2.cjb: %s" % p.files_now())
    shift2 = p.read("shift2.cjb")
    check("NumCameras=3" in shift2 and "FieldName.1=Night Shift" in shift2, "the job as it is now:\n%s" % shift2)
    check(p.read_bytes("shift1.cjb") == SHIFT1, "shift1.cjb is left as it was:\n%s" % p.read("shift1.cjb"))
    jobs = recent_jobs(p)
    check(jobs == ["1 " + p.path("shift2.cjb"), "2 " + p.path("shift1.cjb")], "the recent jobs: %r" % jobs)

    p.menu("File", "Open...")
    dialog = p.window(role="dialog", name="Open")
    for job in ("shift1.cjb", "shift2.cjb"):
        dialog.find(name=job)
    p.screenshot("scenario-save-as-open", dialog)
    dialog.find(role="push button", name="Cancel").click()
    dialog.wait_gone()
    p.menu("File", "Exit")
    check(p.wait_exit() == 0, "the program ends with status 0")
    check("LastJob=%s\r\n" % p.path("shift2.cjb") in p.read("ZVSystem.cfg"),
          "the job saved as is the last job:\n" + p.read("ZVSystem.cfg"))

with Program() as p:
    check(p.main.name == "Untitled - Zentrova", "a new program shows an untitled job: %r" % p.main.name)
    modify_job(p, "Untitled")
    for command in ("Save As...", "Save"):
        dialog, name = save_dialog(p, command, "Untitled")
        dialog.find(role="push button", name="Cancel").click()
        dialog.wait_gone()
        check(p.main.name == "*Untitled - Zentrova", "a cancelled %s leaves the job modified: %r" % (command, p.main.name))
        check(not any(f.lower().endswith(".cjb") for f in p.files_now()), "nothing written: %s" % p.files_now())
    # The name offered, taken as it is, writes Untitled.cjb in the program folder.
    dialog, name = save_dialog(p, "Save As...", "Untitled")
    dialog.find(role="push button", name="Save").click()
    dialog.wait_gone()
    p.wait(lambda: p.main.name == "Untitled.cjb - Zentrova", "the saved job's name in the title")
    check("FieldName.1=Night Shift" in p.read("Untitled.cjb"), "the job is written:\n%s" % p.read("Untitled.cjb"))
