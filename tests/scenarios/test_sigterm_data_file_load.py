#!/usr/bin/python3
# SIGTERM while "Opening File" loads a large data file (File > Open Data File): the load is
# cancelled, and once its dialog has ended the program goes on closing and ends with status
# 0, instead of running on with its main window.
from mainwindow_common import open_job
from zvscenario import Program, check

# Large enough (about 260 MB) that its load is still running when the signal comes, on an
# idle machine too.
RECORDS = 8000000


def big_file(path):
    with open(path, "w", newline="") as f:
        for start in range(1, RECORDS + 1, 10000):
            f.write("".join("K%07d,Name %d,Town %d\r\n" % (i, i, i % 977) for i in range(start, start + 10000)))


with Program(job="mailing.cjb", copy=["mailing.csv"]) as p:
    big_file(p.path("big.csv"))
    # The job's data-file type (csv) is the one the file is read with.
    open_job(p, p.path("mailing.cjb"))
    p.main.find(role="page tab", name="Data").click()
    p.main.find(role="text", label="Data file:").wait(lambda n: n.text == "mailing.csv", "the job's data file")
    p.menu("File", "Open Data File...")
    dialog = p.window(role="dialog", name="Open Data File")
    dialog.find(role="text", name="File name:").set_text(p.path("big.csv"))
    dialog.find(role="push button", name="Open").click()
    p.window(role="dialog", name="Opening File")
    p.screenshot("sigterm-data-file-load")
    check(p.terminate() == 0, "SIGTERM while the data file loads ends the program with status 0")
    check("Time to delete = " in p.stderr, "the program's whole shut-down ran:\n" + p.stderr)
