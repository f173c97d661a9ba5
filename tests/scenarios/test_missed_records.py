#!/usr/bin/python3
# The missed-record report on a line whose records come from a simulated record server:
# pieces read as K2 and K5 are logged good, then File > "Missed Records..." asks with the
# counts (Cancel writes nothing), and OK writes line.miss with every record of the server
# that no piece took, in order, through the progress dialog, which closes by itself when
# the server has no more records. SIGTERM while the question is open ends the program
# cleanly.
import re

from readerline import write_missed_records
from recordserverline import RecordServerLine
from zvscenario import check

line = RecordServerLine("127.0.44.21", "127.0.44.22", "127.0.44.23", 7444, 12)
with line.program() as p:
    line.start(p)
    line.records_known(p)
    line.process(p, ["K2", "K5"])

    # Cancel in the question writes nothing.
    p.menu("File", "Missed Records...")
    question = p.window(role="dialog", name="Missed Record Report:")
    counts = question.find(role="label", name=re.compile(r"records of .* total records have not been processed"))
    check(counts.name == "998 records of 1,000 total records have not been processed.", "the counts: %r" % counts.name)
    check(question.exists(role="label", name="Job = line"), "the job named:\n%s" % question.dump())
    p.screenshot("missed-records-question", question)
    question.find(role="push button", name="Cancel").click()
    question.wait_gone()
    check(not p.exists_file("line.miss"), "Cancel writes no report")

    # OK writes the report; the progress dialog ends by itself.
    report = write_missed_records(p).decode()
    expected = "".join("%d\tName %d\t\t\t\r\n" % (n + 1, n) for n in range(12) if n not in (2, 5))
    check(report == expected, "the records no piece took, in order:\n%r\nexpected\n%r" % (report, expected))
    # The report's requests carry the high bit in their tag: each missed record once, then
    # the index after the server's last record, which ends the report.
    asked = [l.split("|")[1] for l in line.server.lines() if l.startswith("RRI|") and l.split("|")[2].startswith("-")]
    check(asked == ["0", "1", "3", "4", "6", "7", "8", "9", "10", "11", "12"], "the report's requests: %r" % asked)

    # SIGTERM while the question is open ends the program cleanly; the report stays.
    p.menu("File", "Missed Records...")
    p.window(role="dialog", name="Missed Record Report:")
    check(p.terminate() == 0, "SIGTERM with the question open ends the program with status 0")
    check(p.read_bytes("line.miss").decode() == expected, "the report written before is kept")
