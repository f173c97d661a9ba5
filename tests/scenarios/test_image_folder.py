#!/usr/bin/python3
# File > Image Folder: the folder beside the program does not exist, so the triggered
# camera's snapshots (SaveImages on) are refused with the folder's error; a folder that
# cannot be made is refused by the dialog; a new one is taken and the waiting snapshots and
# the next ones are saved in a run folder under it. The folder is kept in ZVSystem.cfg.
import glob
import os

from mainwindow_common import settings_file
from zvscenario import Peer, Program, check

camera = Peer("sim_usb_camera", "@USB@", "--name", "cam1", "--serial", "3201", "--trigger-ms", "300")
with Program(files={"ZentrovaSettings.cfg": settings_file(UI="InitialTab=2")}, copy=["snapshots.cjb"],
             args=["snapshots.cjb"], usb_sim=True, peers=[camera]) as p:
    log = p.main.find(role="list", name="Log")
    log.wait(lambda n: "Error creating image folder:" in n.items(), "the snapshots to be refused")
    p.menu("File", "Image Folder...")
    dialog = p.window(role="dialog", name="Image Folder")
    folder = dialog.find(role="text", label="Folder:")
    check(folder.text == p.path("Images"), "the dialog shows the folder in use: %r" % folder.text)
    p.write("a-file", "not a folder")
    folder.set_text(p.path("a-file/images"))
    dialog.find(role="push button", name="OK").click()
    box = p.window(role="alert")
    check(box.exists(role="label", name=lambda n: n.endswith("It cannot be created.")), box.dump())
    box.find(role="push button", name="OK").click()
    box.wait_gone()
    chosen = p.path("line 3 pictures")
    folder.set_text(chosen)
    p.screenshot("scenario-image-folder", dialog)
    dialog.find(role="push button", name="OK").click()
    dialog.wait_gone()
    p.wait(lambda: len(glob.glob(os.path.join(chosen, "*", "*.jpg"))) >= 3, "snapshots in the chosen folder")
    # The camera goes, the last snapshots are written, then the program ends.
    camera.stop()
    saved = []
    p.wait(lambda: saved.append(len(glob.glob(os.path.join(chosen, "*", "*.jpg")))) or len(saved) >= 20 and saved[-20:] == [saved[-1]] * 20,
           "the saver to finish")
    check(p.terminate() == 0, "the program ends")
    check("SaveImageDir=%s\r\n" % chosen in p.read("ZVSystem.cfg"), p.read("ZVSystem.cfg"))
