#!/usr/bin/python3
# The log window lists the program's log lines as the operator reads them: the start-up
# lines, then the lines of a job given on the command line (its camera, found on the
# simulated USB bus), in order; Ctrl+A selects them all.
import re

from zvscenario import Peer, Program, check

with Program(job="mailing.cjb", copy=["mailing.csv"], args=["mailing.cjb"], usb_sim=True,
             peers=[Peer("sim_usb_camera", "@USB@", "--serial", "2020")]) as p:
    p.main.find(role="page tab", name="Log").click()
    log = p.main.find(role="list", name="Log")
    lines = log.wait(lambda n: [line for line in n.items() if line.startswith("Camera connected")] and n.items(),
                     "the camera's line")
    check(re.match(r"Orlun Zentrova version \d+\.\d+\.\d+\.\d+$", lines[0]), "the first line is the version: %r" % lines)
    connected = [i for i, line in enumerate(lines) if line.startswith("Camera connected. Serial #: 2020,")]
    check(len(connected) == 1, "one line for the camera: %r" % lines)
    check(all(line.strip() for line in lines), "no empty line: %r" % lines)
    check(not any(item.selected for item in log.children()), "no line is selected at first")
    log.focus()
    p.key("ctrl+a")
    log.wait(lambda n: all(item.selected for item in n.children()), "every line to be selected")
    # Lines logged since are added after them.
    check(log.items()[:len(lines)] == lines, "selecting keeps the lines: %r" % log.items())
    p.screenshot("scenario-log-window", log)
