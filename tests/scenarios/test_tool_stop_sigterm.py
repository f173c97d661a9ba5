#!/usr/bin/python3
# SIGTERM while the line is stopped and "Tool Stop Event(s) Occurred:" waits for the
# operator: the dialog closes as its close box would, the E-stop output is released and
# the program ends normally, its run log closed.
from toolstopline import StopLine
from zvscenario import check, wait

line = StopLine("127.0.35.22")
with line.program() as p:
    line.linked(p)
    line.shift(p)
    line.read(p, "NOREAD")
    p.window(role="dialog", name="Tool Stop Event(s) Occurred:")
    line.controller.wait_line(r"^received 1012 4 0\b", "the E-stop output to be raised")
    raised = [i for i, l in enumerate(line.controller.lines()) if l.startswith("received 1012 4 0")][0]
    status = p.terminate()
    check(status == 0, "the program ended normally: %r\n%s" % (status, p.stderr))
    # The controller's frames reach its output in their own time, after the program ended.

    def released():
        frames = [i for i, l in enumerate(line.controller.lines()) if l.startswith("received 1012 4 1")]
        return frames and frames[-1] > raised
    wait(released, "the E-stop output released after it was raised")
