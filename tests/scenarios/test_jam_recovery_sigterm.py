#!/usr/bin/python3
# SIGTERM while "Jam Recovery:" waits for the operator: the program ends normally, the
# recovery ends with it (the jammed pieces in the run log as jammed) and the E-stop
# output raised for the jam is released.
from ctrlline import CtrlLine
from zvscenario import check, wait

SLOTS = ["Shift Sensor=1", "Shift Sensor=1\nDetect Jams=1", "Shift Sensor=2", "Shift Sensor=2"]

line = CtrlLine("127.0.43.45", SLOTS, system="Allow Jam Recovery=1\n")
with line.program() as p:
    line.set_up(p)
    for _ in range(3):
        line.controller.send("sensor 1")
    p.window(role="dialog", name="Jam Recovery:")
    line.controller.wait_line(r"^received 1012 4 0\b", "the E-stop output raised for the jam")
    raised = max(i for i, l in enumerate(line.controller.lines()) if l.startswith("received 1012 4 0"))
    status = p.terminate()
    check(status == 0, "the program ended normally: %r\n%s" % (status, p.stderr))
    # The controller's frames reach its output in their own time, after the program ended.

    def released():
        frames = [i for i, l in enumerate(line.controller.lines()) if l.startswith("received 1012 4 1")]
        return frames and frames[-1] > raised
    wait(released, "the E-stop output released after the jam raised it")
    jammed = [l for l in line.pieces_logged(p) if "Jammed" in l]
    check(len(jammed) == 2, "the two jammed pieces logged as jammed: %r" % line.pieces_logged(p))
