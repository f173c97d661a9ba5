#!/usr/bin/python3
# A damaged processed-record map ("GARBAGE!" where its record count belongs) and a damaged
# journal of records sent to the printers ("+7x") at a start: one E-stop box tells both,
# each kept aside. The program is told to stop (SIGTERM) while the box is up: nobody
# answered it, so the next start shows the same stops again, as the notes that kept them
# say them. OK there: the start after it shows no box, the line is set up as on any start,
# and the copies kept aside stay.
from firststart import answer, box_saying
from runscreenline import RunScreenLine
from zvscenario import check

MAP_STOP = "The processed-record map \""
JOURNAL_STOP = "The journal of records sent to the printers \""
# The words before a stop told again from its note.
NOTED = "Noted at an earlier start and not acknowledged yet: "

line = RunScreenLine("127.0.187.11", "127.0.187.12")
line.files["line.dup"] = b"GARBAGE!\r\n\x02"
line.files["line.sent"] = b"+5\n+7x\n"
with line.program() as p:
    def stop_box():
        return box_saying(p, (MAP_STOP, NOTED + MAP_STOP))

    box, text = p.wait(stop_box, "the E-stop box of the refused map and journal")
    for what, name in ((MAP_STOP, "line.dup"), (JOURNAL_STOP, "line.sent")):
        check(what + p.path(name) + "\" is damaged" in text, "the box tells of %s: %r" % (name, text))
        check("kept aside as \"%s.damaged\"" % p.path(name) in text, "the box names %s's copy: %r" % (name, text))
        check(p.exists_file(name + ".damaged"), "%s kept aside" % name)
    p.screenshot("refused-file-stop", box)

    # Told to stop with the box up: nobody read it.
    check(p.terminate() == 0, "the program ends on SIGTERM")
    p.restart()
    box, again = p.wait(stop_box, "the same E-stop box at the next start")
    check(again == "\n\n".join(NOTED + t for t in text.split("\n\n")),
          "the same stops, as their notes say them: %r, first %r" % (again, text))
    answer(box)
    check(not box_saying(p, (MAP_STOP, JOURNAL_STOP, NOTED)), "no second box of the same stop")
    check(p.terminate() == 0, "the program ends on SIGTERM")

    # Acknowledged: the next start is quiet.
    p.restart()
    line.linked(p)
    p.wait(lambda: "Clearing camReadQ" in line.trace(p), "the line cleared at its start")
    check(not box_saying(p, (MAP_STOP, JOURNAL_STOP, NOTED)), "no box of the refusals after their acknowledgement")
    trace = line.trace(p)
    check("EStop: " + MAP_STOP not in trace and JOURNAL_STOP not in trace,
          "no stop of the refusals in the trace after their acknowledgement")
    for name in ("line.dup.damaged", "line.sent.damaged"):
        check(p.exists_file(name), "%s kept" % name)
