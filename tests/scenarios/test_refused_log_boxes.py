#!/usr/bin/python3
# One box per cause at a start. A start binds the job twice (as the job is opened, then as
# start-up ends), and each bind meets the job's files again:
# - a FIFO at the run log's path: one "File Error:" box names the file and what it is; the
#   trace has the refusal of each bind;
# - the job in a folder that cannot be written (the program run without root's right to
#   write where permissions forbid it): one box, the stop naming the folder, which also
#   says that the logs are written there; the logs that cannot be made in it get none.
# In both the logging lamp stays off, the data file is there, and a piece read is matched
# to its record on the run screen as on any line; no other box comes.
import ctypes
import os
import shutil
import tempfile

import zvscenario
from firststart import answer
from readerline import reader_job
from runscreenline import DATA, DATA_FILE, RunScreenLine
from zvscenario import Program, check

LOG_BOX = "Error Creating Log File: "
FOLDER_STOP = "The folder of the job's files \""


def boxes_answered(p, shown):
    """Answers every box of the program on the screen, noting its text in shown."""
    for window in p.windows():
        if window.role == "alert":
            texts = [label.name for label in window.find_all(role="label") if label.name]
            shown.append("\n".join(texts))
            answer(window)


def run_a_piece(p, line, shown):
    """The boxes of the start answered, the line set up; a piece read as M001 shows its
    record in slot 1. Returns the lamps."""
    p.wait(lambda: boxes_answered(p, shown) or shown, "a box at the start")
    grid = line.start(p)
    lamps = {name: p.main.find(name=name, showing=True) for name in ("Logging Active", "Data-File Present")}
    lamps["Data-File Present"].wait(lambda n: n.description == "On", "the data-file lamp on")
    line.shift(p)
    line.read(p, "M001")
    grid.wait(lambda g: g.rows()[0][:3] == ["M001", "Name 1", "Town 1"], "the read and its record in slot 1")
    check("No Data-File" not in line.trace(p), "no stop for a data file")
    # The grid has shown the piece: the program has been through its event loop since the
    # start, so a box it made meanwhile is on the screen.
    boxes_answered(p, shown)
    lamps["Logging Active"].wait(lambda n: n.description == "Off", "the logging lamp off")
    return lamps


# A FIFO at the run log's path (the logs in a folder of their own).
logs = tempfile.mkdtemp(prefix="zv-refused-log-")
fifo = os.path.join(logs, "line.log")
os.mkfifo(fifo)
try:
    line = RunScreenLine("127.0.193.11", "127.0.193.12")
    line.files["Settings.ini"] += "[Log]\nFolder=%s/\n" % logs
    with line.program() as p:
        shown = []
        run_a_piece(p, line, shown)
        check(shown == [LOG_BOX + fifo + "\n\nThe file is a FIFO (named pipe), not a regular file."],
              "one box of the run log: %r" % shown)
        check(line.trace(p).count(LOG_BOX + fifo + ": The file is a FIFO") == 2,
              "the refusal of each bind traced: %r" % [l for l in line.trace(p).splitlines() if LOG_BOX in l])
        check(os.path.exists(fifo) and not os.path.isfile(fifo), "the FIFO left as it was")
finally:
    shutil.rmtree(logs)


class WithoutPermissionOverride(Program):
    """The program run as root without root's right to write where permissions forbid it,
    on the job in jobs/, which is made read-only before the program starts."""
    _libc = ctypes.CDLL("libc.so.6", use_errno=True)

    def start(self):
        os.chmod(self.path("jobs"), 0o500)
        plain = zvscenario._die_with_parent

        def lowered():
            plain()
            for cap in (1, 2, 3):  # CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER
                self._libc.prctl(24, cap, 0, 0, 0)  # PR_CAPBSET_DROP
        zvscenario._die_with_parent = lowered
        try:
            super().start()
        finally:
            zvscenario._die_with_parent = plain

    def _teardown(self):
        if self.folder and os.path.isdir(self.path("jobs")):
            os.chmod(self.path("jobs"), 0o700)
        super()._teardown()


line = RunScreenLine("127.0.193.21", "127.0.193.22")
files = dict(line.files)
del files["line.cjb"]
files["jobs/line.cjb"] = reader_job(line.reader, "Key", 0, DATA_FILE)
files["mailing.csv"] = DATA
with WithoutPermissionOverride(files=files, args=["jobs/line.cjb"], peers=line.peers) as p:
    shown = []
    run_a_piece(p, line, shown)
    jobs = p.path("jobs") + "/"
    check(len(shown) == 1 and shown[0].startswith(FOLDER_STOP + jobs + "\" cannot be written: Permission denied\n"
                                                  "The job's run log and success log"),
          "one box, the stop naming the folder: %r" % shown)
    trace = line.trace(p)
    for name in ("line.log", "line.oks"):
        check(trace.count(LOG_BOX + jobs + name + ": Permission denied") == 2,
              "the log %s refused at each bind, traced: %r" % (name, [l for l in trace.splitlines() if LOG_BOX in l]))
