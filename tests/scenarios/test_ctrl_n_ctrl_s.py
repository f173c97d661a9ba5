#!/usr/bin/python3
# The accelerators of New and Save: Ctrl+N replaces the open job of three cameras by an
# empty untitled one (no thumbnails left), Ctrl+S asks where the untitled job goes and
# writes it there; the window's title follows the job.
from zvscenario import Program, check

with Program(copy=["three-cameras.cjb"], args=["three-cameras.cjb"]) as p:
    p.wait(lambda: p.main.name == "three-cameras.cjb - Zentrova", "the job's name in the title")
    p.main.find(role="image", name="Camera 3")
    p.main.activate()
    p.key("ctrl+n")
    p.wait(lambda: p.main.name == "Untitled - Zentrova", "an untitled job")
    p.wait(lambda: not p.main.exists(role="image", name="Camera 1"), "the thumbnails to go with the cameras")
    p.key("ctrl+s")
    dialog = p.window(role="dialog", name="Save As")
    dialog.find(role="text", name="File name:").set_text(p.path("empty.cjb"))
    dialog.find(role="push button", name="Save").click()
    dialog.wait_gone()
    p.wait(lambda: p.main.name == "empty.cjb - Zentrova", "the saved job's name in the title")
    p.wait(lambda: p.exists_file("empty.cjb"), "the job file")
    job = p.read("empty.cjb")
    check("Sig=CameraJobSig" in job and "NumCameras=0" in job, "an empty job was written:\n%s" % job)
    check("NumCameras=3" in p.read("three-cameras.cjb"), "the job left behind is untouched")
