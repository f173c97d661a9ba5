#!/usr/bin/python3
# SIGTERM while "Jam Recovery:" waits for the operator: the program ends normally, the
# recovery ends with it (the jammed pieces in the run log as jammed) and the E-stop
# output raised for the jam is released.
from ctrlline import CtrlLine
from zvscenario import check

SLOTS = ["Shift Sensor=1", "Shift Sensor=1\nDetect Jams=1", "Shift Sensor=2", "Shift Sensor=2"]

line = CtrlLine("127.0.43.45", SLOTS, system="Allow Jam Recovery=1\n")
with line.program() as p:
    line.set_up(p)
    for _ in range(3):
        line.controller.send("sensor 1")
    p.window(role="dialog", name="Jam Recovery:")
    line.controller.wait_line(r"^received 1012 4 0\b", "the E-stop output raised for the jam")
    raised = line.frame_lines(4, 0)[-1]
    status = p.terminate()
    check(status == 0, "the program ended normally: %r\n%s" % (status, p.stderr))
    line.wait_set_after(4, 1, raised, "the E-stop output released after the jam raised it")
    jammed = [l for l in line.pieces_logged(p) if "Jammed" in l]
    check(len(jammed) == 2, "the two jammed pieces logged as jammed: %r" % line.pieces_logged(p))
