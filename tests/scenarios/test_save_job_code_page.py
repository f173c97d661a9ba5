#!/usr/bin/python3
# A job of a French mailing in code page 1252 is saved and opened again through the windows:
# the data column "Montant (€)" typed in Data File Options and a data file in the folder
# "Tournée Cœur" (Ctrl+S refused both: "no room for characters beyond Latin-1"). The job
# holds them as the page's bytes; File > Open brings back the data file and the column's
# name.
import os

from mainwindow_common import open_job
from zvscenario import DATA_DIR, Peer, Program, check

FOLDER = "Tourn\u00e9e C\u0153ur"
NAME = "relev\u00e9 \u20ac.csv"
COLUMN = "Montant (\u20ac)"
with open(os.path.join(DATA_DIR, "mailing.csv"), "rb") as f:
    RECORDS = f.read()


def data_file_name(p):
    return p.main.find(role="text", label="Data file:")


with Program(job="mailing.cjb", copy=["mailing.csv"], files={FOLDER + "/" + NAME: RECORDS}, usb_sim=True,
             args=["mailing.cjb"], peers=[Peer("sim_usb_camera", "@USB@", "--serial", "2020")]) as p:
    p.main.find(role="page tab", name="Data").click()
    data_file_name(p).wait(lambda n: n.text == "mailing.csv", "the job's data file")
    before = p.read_bytes("mailing.cjb")

    p.menu("File", "Open Data File...")
    dialog = p.window(role="dialog", name="Open Data File")
    dialog.find(role="text", name="File name:").set_text(p.path(os.path.join(FOLDER, NAME)))
    dialog.find(role="push button", name="Open").click()
    dialog.wait_gone()
    data_file_name(p).wait(lambda n: n.text == NAME, "%s in the data pane" % NAME)

    p.menu("File", "Data File Options...")
    dialog = p.window(role="dialog", name="File Format Detail")
    dialog.find(role="text", name="Field Name: 1").set_text(COLUMN)
    dialog.find(role="push button", name="OK").click()
    dialog.wait_gone()

    p.main.activate()
    p.key("ctrl+s")
    p.wait(lambda: p.read_bytes("mailing.cjb") != before, "the job saved")
    check(not any(w.role == "alert" for w in p.windows()), "no refusal")
    p.wait(lambda: p.main.name == "mailing.cjb - Zentrova", "the saved job's title without the modified mark")
    job = p.read_bytes("mailing.cjb")
    check(b"\r\nFieldName.1=Montant (\x80)\r\n" in job, "the column's name in the page's bytes:\n%r" % job)
    check(("\r\nDataFile=%s\r\n" % p.path(os.path.join(FOLDER, NAME))).encode("cp1252") in job,
          "the data file's path in the page's bytes:\n%r" % job)

    # Another job, then the saved one again through File > Open.
    p.key("ctrl+n")
    p.wait(lambda: p.main.name == "Untitled - Zentrova", "a new job")
    open_job(p, p.path("mailing.cjb"))
    p.wait(lambda: p.main.name == "mailing.cjb - Zentrova", "the job opened again")
    p.main.find(role="page tab", name="Data").click()
    data_file_name(p).wait(lambda n: n.text == NAME, "the data file in %s opened with the job" % FOLDER)
    p.menu("File", "Data File Options...")
    dialog = p.window(role="dialog", name="File Format Detail")
    name = dialog.find(role="text", name="Field Name: 1")
    check(name.text == COLUMN, "the column's name comes back: %r" % name.text)
    p.screenshot("scenario-save-job-code-page", dialog)
    dialog.find(role="push button", name="Cancel").click()
    dialog.wait_gone()
    check(p.terminate() == 0, "the program ends with status 0")
