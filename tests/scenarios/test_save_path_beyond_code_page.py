#!/usr/bin/python3
# File > Save of a job whose data file's name has characters code page 1252 cannot hold
# (Polish letters, a check mark): the job's 8-bit text cannot hold its path, so the save is
# refused with a message naming it (it was written as "?" and the save said it went well),
# and the job file on disk stays as it was. A path the job can hold is saved as before.
import os

from zvscenario import Peer, Program, check

NAME = "łódź data ✓.csv"
HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "data", "mailing.csv"), encoding="latin-1") as f:
    RECORDS = f.read()


def open_data_file(p, name):
    p.menu("File", "Open Data File...")
    dialog = p.window(role="dialog", name="Open Data File")
    dialog.find(role="text", name="File name:").set_text(p.path(name))
    dialog.find(role="push button", name="Open").click()
    dialog.wait_gone()
    p.main.find(role="text", label="Data file:").wait(lambda n: n.text == name, "%s in the data pane" % name)


with Program(job="mailing.cjb", copy=["mailing.csv"], files={NAME: RECORDS, "copy é.csv": RECORDS}, usb_sim=True,
             args=["mailing.cjb"], peers=[Peer("sim_usb_camera", "@USB@", "--serial", "2020")]) as p:
    p.main.find(role="page tab", name="Data").click()
    p.main.find(role="text", label="Data file:").wait(lambda n: n.text == "mailing.csv", "the job's data file")
    before = p.read_bytes("mailing.cjb")

    open_data_file(p, NAME)
    p.menu("File", "Save")
    box = p.window(role="alert", name="Zentrova")
    texts = [label.name for label in box.find_all(role="label")]
    check(any(t.startswith("Unable to save the job.") and p.path(NAME) in t for t in texts),
          "a refusal naming the data file's path:\n%s" % box.dump())
    p.screenshot("scenario-save-path-beyond-code-page", box)
    box.find(role="push button", name="OK").click()
    box.wait_gone()
    check(p.read_bytes("mailing.cjb") == before, "the job file on disk is unchanged:\n%r" % p.read_bytes("mailing.cjb"))

    # A name of the page is kept as before: one byte per character.
    open_data_file(p, "copy é.csv")
    p.menu("File", "Save")
    p.wait(lambda: p.read_bytes("mailing.cjb") != before, "the job saved")
    job = p.read_bytes("mailing.cjb")
    check(("DataFile=" + p.path("copy é.csv") + "\r\n").encode("cp1252") in job, "the data file in the job:\n%r" % job)
    check(p.terminate() == 0, "the program ends with status 0")
