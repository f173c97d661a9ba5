#!/usr/bin/python3
# The logs on a full disk while the job changes: pieces logged while the run log and the
# success log cannot grow stop the line once (the operator is told the logs' lines are
# kept), then the operator makes a new job (File > New). The lines the logs hold for the
# earlier job are not dropped with the job: once there is room again they are in that
# job's run log and success log, in order.
import resource

from ctrlline import CtrlLine
from zvscenario import check

FULL = 8 << 20  # the logs' size when the disk fills: far beyond the trace's
SLOTS = ["Shift Sensor=1", "Shift Sensor=1\nDone Sensor=1", "Shift Sensor=1\nRemove Sensor=1"]


def filler(header):
    """A log of FULL bytes: its header line, then blank lines."""
    return header + "\r\n" * ((FULL - len(header)) // 2)


def ok_lines(p, name):
    return [l for l in p.read(name, "latin-1").splitlines() if l.strip()]


def keys_in(p, name):
    """The pieces' keys in the order of the log's lines."""
    return [k for l in ok_lines(p, name) for k in ("A001", "A002", "A003") if k in l]


line = CtrlLine("127.0.39.81", SLOTS)
line.files["line.log"] = filler("Zentrova Run Log\r\n")
line.files["line.oks"] = filler("")
with line.program() as p:
    line.set_up(p)

    def piece(key):
        """One piece in, read with the key, and on until it is logged (or would be)."""
        line.shift(p)
        line.read(p, key)
        line.shift(p)
        line.shift(p)
        p.wait(lambda: 'logged ok: "%s"' % key in p.read("trace.txt"), "the piece %s logged" % key)

    piece("A001")
    p.wait(lambda: any("A001" in l for l in ok_lines(p, "line.oks")), "A001 in the success log")
    # The disk is full: no file of the program grows past FULL bytes.
    soft, hard = resource.prlimit(p.process.pid, resource.RLIMIT_FSIZE)
    resource.prlimit(p.process.pid, resource.RLIMIT_FSIZE, (FULL, hard))
    piece("A002")
    piece("A003")
    box = p.window(role="alert")
    check(any("cannot be written" in l.name for l in box.find_all(role="label")), "the logs' fault: %s" % box.dump())
    p.screenshot("scenario-log-lines-full-disk", box)
    box.find(role="push button", name="OK").click()
    box.wait_gone()
    check(keys_in(p, "line.oks") == ["A001"], "nothing written on the full disk: %r" % keys_in(p, "line.oks"))

    # A new job while the lines wait, then room again.
    p.menu("File", "New")
    p.wait(lambda: p.main.name == "Untitled - Zentrova", "an untitled job")
    resource.prlimit(p.process.pid, resource.RLIMIT_FSIZE, (soft, hard))
    p.wait(lambda: keys_in(p, "line.oks") == ["A001", "A002", "A003"], "the held lines in the success log")
    p.wait(lambda: keys_in(p, "line.log") == ["A001", "A002", "A003"], "the held lines in the run log")
    pieces = [l for l in ok_lines(p, "line.log") if "\tPIECE " in l]
    check([l.split("\t")[3] for l in pieces] == ["A001", "A002", "A003"], "the run log's pieces: %r" % pieces)
    check(p.terminate() == 0, "the program ends with status 0")
