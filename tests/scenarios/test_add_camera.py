#!/usr/bin/python3
# Camera > Add Camera... with two simulated USB cameras plugged in and a job that uses the
# first: the dialog offers the second with its live preview and the free numbers 2 to 6;
# Assign makes it camera 2 (a thumbnail appears, the job is modified) and Ctrl+S writes it
# into the job file. Run on the job whose cameras have no tools says so and selects the
# first camera; Remove Camera takes camera 2 out again after its question; SIGTERM while
# the dialog is open ends the program cleanly.
from zvscenario import Peer, Program, check

JOB = ("[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=1\r\n"
       "[Camera.0]\r\nType=0\r\nNumber=1\r\nTrigger=1\r\nSerial=3101\r\nNumTools=0\r\n")

first = Peer("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", "3101")
second = Peer("sim_usb_camera", "@USB@", "--name", "cam2", "--serial", "3102")
with Program(files={"addcam.cjb": JOB}, args=["addcam.cjb"], usb_sim=True, peers=[first, second]) as p:
    p.main.find(role="image", name="Camera 1")
    p.menu("Camera", "Add Camera...")
    dialog = p.window(role="dialog", name="Add Camera")
    combo = dialog.find(role="combo box", label="Camera:")
    combo.wait(lambda n: n.name.replace(",", "").replace(".", "") == "3102",
               lambda: "the second camera offered first: %r" % combo.name)
    numbers = dialog.find(role="list", name="Camera Number")
    numbers.wait(lambda n: n.items() == ["2", "3", "4", "5", "6"], lambda: "the free numbers: %r" % numbers.items())
    preview = dialog.find(name="Preview")
    preview.wait(lambda n: "Live image" in n.description, "the second camera's live preview")
    check("3,102" in preview.description or "3102" in preview.description,
          "the preview names camera 3102: %r" % preview.description)
    p.screenshot("add-camera", dialog)
    dialog.find(role="push button", name=">> Assign >>").click()
    thumb = p.main.find(role="image", name="Camera 2")
    thumb.wait(lambda n: n.has_state("selected"), "the added camera selected")
    p.wait(lambda: p.main.name.startswith("*"), "the job marked modified: %r" % p.main.name)
    numbers.wait(lambda n: n.items() == ["3", "4", "5", "6"], "camera 2 no longer free")
    dialog.find(role="push button", name="Exit").click()
    dialog.wait_gone()

    p.main.activate()
    p.key("ctrl+s")
    p.wait(lambda: not p.main.name.startswith("*"), "the job saved")
    job = p.read("addcam.cjb")
    check("NumCameras=2" in job and "Serial=3102" in job, "camera 2 in the job file:\n%s" % job)

    # Run: neither camera has a tool; the first is named and selected.
    p.menu("Camera", "Run")
    box = p.window(role="alert")
    labels = [label.name for label in box.find_all(role="label")]
    check("Unable to start running.\n\nA camera doesn't have a tool." in labels, "Run's refusal: %r" % labels)
    box.find(role="push button", name="OK").click()
    box.wait_gone()
    camera1 = p.main.find(role="image", name="Camera 1")
    camera1.wait(lambda n: n.has_state("selected"), "camera 1 selected by Run")

    # Remove camera 2 after its question.
    thumb.click()
    thumb.wait(lambda n: n.has_state("selected"), "camera 2 selected")
    p.menu("Camera", "Remove Camera...")
    box = p.window(role="alert")
    labels = [label.name for label in box.find_all(role="label")]
    check("Are you sure you want to remove camera 2?" in labels, "the question: %r" % labels)
    box.find(role="push button", name="Yes").click()
    box.wait_gone()
    p.wait(lambda: not p.main.exists(role="image", name="Camera 2"), "camera 2's thumbnail to go")
    p.wait(lambda: p.main.name.startswith("*"), "the job marked modified again")

    # SIGTERM with the dialog open: the program ends cleanly.
    p.menu("Camera", "Add Camera...")
    dialog = p.window(role="dialog", name="Add Camera")
    # The removed camera is connected and offered again.
    combo = dialog.find(role="combo box", label="Camera:")
    combo.wait(lambda n: n.name.replace(",", "").replace(".", "") == "3102",
               lambda: "camera 3102 offered again: %r" % combo.name)
    dialog.find(name="Preview").wait(lambda n: "Live image" in n.description, "the preview again")
    check(p.terminate() == 0, "SIGTERM with Add Camera open ends with status 0")
