#!/usr/bin/python3
# SIGTERM while the line is stopped and "Tool Stop Event(s) Occurred:" waits for the
# operator: the dialog closes as its close box would, the E-stop output is released and
# the program ends normally, its run log closed.
from toolstopline import StopLine
from zvscenario import check

line = StopLine("127.0.35.22")
with line.program() as p:
    line.linked(p)
    line.shift(p)
    line.read(p, "NOREAD")
    p.window(role="dialog", name="Tool Stop Event(s) Occurred:")
    line.controller.wait_line(r"^received 1012 4 0\b", "the E-stop output to be raised")
    raised = line.frame_lines(4, 0)[0]
    status = p.terminate()
    check(status == 0, "the program ended normally: %r\n%s" % (status, p.stderr))
    line.wait_set_after(4, 1, raised, "the E-stop output released after it was raised")
