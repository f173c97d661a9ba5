#!/usr/bin/python3
# Aborting the missed-record report half way: the simulated record server answers each
# request by record index a fifth of a second late, so the report of its 1,000 records
# runs for minutes; once the progress dialog has moved on past the 100th record (its text
# names every 50th), "Abort" ends it, and neither the partial report nor the old one is
# left. A second report is left open on SIGTERM: the program ends cleanly and leaves no
# report behind either.
import os
import re

from recordserverline import RecordServerLine
from zvscenario import check

PROGRESS = "Generating Missed Records Report:"


def start_report(p):
    p.menu("File", "Missed Records...")
    question = p.window(role="dialog", name="Missed Record Report:")
    question.find(role="push button", name="OK").click()
    question.wait_gone()
    progress = p.window(role="dialog", name=PROGRESS)
    progress.find(role="label", name=re.compile(r"^Processing Record [\d,]+ of 1,000$"))
    check(progress.exists(role="label", name="Job: line"), "the job named:\n%s" % progress.dump())
    return progress


def report_files(p):
    return [name for name in os.listdir(p.folder) if name.startswith("line.miss")]


line = RecordServerLine("127.0.44.31", "127.0.44.32", "127.0.44.33", 7445, 1000, "--slow-index", "200")
line.files["line.miss"] = "1\tan old report\t\t\t\r\n"
with line.program() as p:
    line.start(p)
    line.records_known(p)

    progress = start_report(p)
    bar = progress.find(role="progress bar")
    p.wait(lambda: (bar.value or 0) >= 100, "the bar to move on to the 100th record")
    # The text names only the first record and every 50th.
    status = progress.find(role="label", name=re.compile(r"^Processing Record [\d,]+ of 1,000$"))

    def shown():
        return int(re.match(r"Processing Record ([\d,]+)", status.name).group(1).replace(",", ""))
    status.wait(lambda n: shown() >= 100, lambda: "the text to name a record from the 100th on: %r" % status.name)
    named = shown()
    check(named % 50 == 0, "the record named on the way: %r" % named)
    p.screenshot("missed-records-progress-running", progress)
    progress.find(role="push button", name="Abort").click()
    progress.wait_gone()
    p.wait(lambda: not report_files(p), "no report file after the abort: %r" % report_files(p))
    asked = [l for l in line.server.lines() if l.startswith("RRI|")]
    check(0 < len(asked) < 1000, "the report stopped part way: %d records asked for" % len(asked))

    # The program goes on: a second report starts, and SIGTERM while it runs ends the
    # program with status 0 and no report file.
    progress = start_report(p)
    check(p.terminate() == 0, "SIGTERM with the progress dialog open ends the program with status 0")
    check(not report_files(p), "no report file after SIGTERM: %r" % report_files(p))
