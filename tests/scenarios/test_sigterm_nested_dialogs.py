#!/usr/bin/python3
# SIGTERM while a dialog has opened a box of its own on top (File > Save of an untitled
# job, the name of a job that exists, Save: the file dialog asks whether to replace it)
# closes both and then the program as File > Exit does: status 0, the program's files
# written, and the job that exists is not replaced.
from zvscenario import Program, check

with Program(copy=["mailing.cjb"]) as p:
    job = p.read_bytes("mailing.cjb")
    p.menu("File", "Save")
    dialog = p.window(role="dialog", name="Save As")
    dialog.find(role="text", name="File name:").set_text(p.path("mailing.cjb"))
    dialog.find(role="push button", name="Save").click()
    box = p.window(role="alert", name="Save As")
    check(box.exists(name=lambda n: "mailing.cjb" in n), "the question names the job:\n" + box.dump())
    p.screenshot("scenario-sigterm-nested-dialogs")
    check(p.terminate() == 0, "SIGTERM with a box over the file dialog ends with status 0:\n" + p.stderr[-3000:])
    check(p.exists_file("ZVSystem.cfg") and p.exists_file("ZentrovaSettings.cfg"), "the program's files are written")
    check(p.read_bytes("mailing.cjb") == job, "the job that exists is not replaced")
