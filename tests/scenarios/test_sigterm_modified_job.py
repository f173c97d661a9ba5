#!/usr/bin/python3
# SIGTERM while the open job has changes nobody saved ends the program without asking:
# nobody is there to answer "Save changes to mailing.cjb?". The changes are dropped, not
# written over the operator's job file, and a line says so (the log window goes with the
# program, so the line is read from its standard error). The same holds when the
# question is already on screen, unanswered, when the signal comes.
from zvscenario import Program, check

DISCARDED = "Unsaved changes to the job mailing.cjb were discarded: the program was told to stop."


def modify_job(p):
    """A column name changed in File > Data File Options: the job is modified."""
    p.menu("File", "Data File Options...")
    dialog = p.window(role="dialog", name="File Format Detail")
    dialog.find(role="text", name="Field Name: 1").set_text("Never Saved")
    dialog.find(role="push button", name="OK").click()
    dialog.wait_gone()
    p.wait(lambda: p.main.name == "*mailing.cjb - Zentrova", "the modified job's mark in the title")


def nothing_more(p):
    """Only the job is modified: the signal comes with the main window on top."""


def save_question_shown(p):
    """File > Exit asks whether to save; nobody answers."""
    p.menu("File", "Exit")
    box = p.window(role="alert", name="Zentrova")
    check(box.exists(role="label", name="Save changes to mailing.cjb?"), "the save question:\n" + box.dump())


for what, before_signal in [("modified job", nothing_more), ("save question on screen", save_question_shown)]:
    with Program(job="mailing.cjb", copy=["mailing.csv"], args=["mailing.cjb"]) as p:
        p.wait(lambda: p.main.name == "mailing.cjb - Zentrova", "the job's name in the title")
        job = p.read_bytes("mailing.cjb")
        jobs = sorted(name for name in p.files_now() if name.lower().endswith(".cjb"))
        modify_job(p)
        before_signal(p)
        # The default limit of a wait is generous: a program that waits for an answer
        # never ends, one that does not ends in a moment.
        status = p.terminate()
        check(status == 0, "%s: SIGTERM ends the program with status 0: %r\n%s" % (what, status, p.stderr[-3000:]))
        check(p.read_bytes("mailing.cjb") == job, "%s: the job file is left as it was" % what)
        check(sorted(name for name in p.files_now() if name.lower().endswith(".cjb")) == jobs,
              "%s: no other job file written: %r" % (what, p.files_now()))
        lines = p.stderr.splitlines()
        check(lines.count(DISCARDED) == 1, "%s: the discarded changes are told once:\n%s" % (what, p.stderr[-3000:]))
        check(not any("Save changes" in line and "not shown" in line for line in lines),
              "%s: the save question is not answered as a box nobody saw:\n%s" % (what, p.stderr[-3000:]))
