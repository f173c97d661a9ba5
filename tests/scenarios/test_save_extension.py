#!/usr/bin/python3
# A job saved under a name typed without an extension gets the extension of the dialog's
# filter, "job1" becomes job1.cjb, so File > Open, which lists only "*.cjb", offers it
# again and opens it.
import os

os.environ.setdefault("ZV_SCENARIO_WM", "openbox")
from zvscenario import Program, check  # noqa: E402

with Program() as p:
    p.menu("File", "Save")
    dialog = p.window(role="dialog", name="Save As")
    check(dialog.exists(role="combo box", name="Camera Job Files (*.cjb)"), "the job filter:\n" + dialog.dump())
    dialog.find(role="text", name="File name:").set_text(p.path("job1"))
    dialog.find(role="push button", name="Save").click()
    dialog.wait_gone()
    p.wait(lambda: p.main.name == "job1.cjb - Zentrova", "the saved job's name in the title")
    check(p.exists_file("job1.cjb") and not p.exists_file("job1"), "the job is written as job1.cjb: %s" % p.files_now())
    p.menu("File", "New")
    p.wait(lambda: p.main.name == "Untitled - Zentrova", "a new untitled job")
    p.menu("File", "Open...")
    dialog = p.window(role="dialog", name="Open")
    listed = dialog.find(name="job1.cjb")
    p.screenshot("scenario-save-extension-open", dialog)
    listed.mouse_click()
    dialog.find(role="text", name="File name:").wait(lambda n: n.text == "job1.cjb", "the picked job as the name")
    dialog.find(role="push button", name="Open").click()
    dialog.wait_gone()
    p.wait(lambda: p.main.name == "job1.cjb - Zentrova", "the job opened again")
