#!/usr/bin/python3
# File > Open: the operator picks a job in the program folder with the file dialog; the job
# opens (title, its camera found on the simulated USB bus, its log lines) and is the last
# job the program remembers when it closes.
from zvscenario import Peer, Program, check

with Program(job="mailing.cjb", copy=["mailing.csv"], usb_sim=True,
             peers=[Peer("sim_usb_camera", "@USB@", "--serial", "2020")]) as p:
    check(p.main.name == "Untitled - Zentrova", "a new program shows an untitled job: %r" % p.main.name)
    p.menu("File", "Open...")
    dialog = p.window(role="dialog", name="Open")
    dialog.find(role="text", name="File name:").set_text(p.path("mailing.cjb"))
    dialog.find(role="push button", name="Open").click()
    dialog.wait_gone()
    p.wait(lambda: p.main.name == "mailing.cjb - Zentrova", "the job's name in the title")
    log = p.main.find(role="list", name="Log")
    log.wait(lambda n: any(line.startswith("Camera connected. Serial #: 2020") for line in n.items()),
             "the job's camera to be connected")
    p.screenshot("scenario-file-open")
    p.menu("File", "Exit")
    check(p.wait_exit() == 0, "the program ends with status 0")
    check("LastJob=%s\r\n" % p.path("mailing.cjb") in p.read("ZVSystem.cfg"),
          "the opened job is the last job:\n" + p.read("ZVSystem.cfg"))
