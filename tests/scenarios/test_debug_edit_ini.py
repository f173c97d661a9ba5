#!/usr/bin/python3
# The Debug dialog's "Settings.ini" and "IoSetup.ini" buttons open the line's files in a
# text editor on any desktop. The program runs with a PATH of one folder the scenario
# fills between clicks with small recording stand-ins: with nothing there, a message names
# the file's full path and says any text editor can change it and that the program reads
# it at its next start; with a text editor installed, that editor gets the full path; an
# xdg-open alone (a desktop with no application for the file's type, where it would start
# and find nothing) is passed over for the editor; with the desktop naming a default
# application (xdg-mime), the file goes to the desktop's opener.
import atexit
import os
import shutil
import stat
import tempfile

from zvscenario import Program, check

RECORDER = "#!/bin/sh\necho \"%s $*\" >> \"%s\"\n"
DEFAULT_APP = "#!/bin/sh\necho editor.desktop\n"

tools = tempfile.mkdtemp(prefix="zv-editors-")
record = os.path.join(tools, "started.txt")
atexit.register(shutil.rmtree, tools, True)
with Program(env={"PATH": tools}) as p:

    def install(name, text):
        path = os.path.join(tools, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, stat.S_IRWXU)

    def started():
        if not os.path.exists(record):
            return []
        with open(record) as f:
            return f.read().splitlines()

    p.main.activate()
    p.key("ctrl+alt+3")
    dialog = p.window(role="dialog", name="Debug")

    # (programs added to the system, the button, the command started with the file's
    # full path for %s; None: the message). The desktop's opener is given the file's URL.
    cases = [
        ({}, "IoSetup.ini", None),
        ({"mousepad": RECORDER % ("mousepad", record)}, "Settings.ini", "mousepad %s"),
        ({"xdg-open": RECORDER % ("xdg-open", record)}, "IoSetup.ini", "mousepad %s"),
        ({"xdg-mime": DEFAULT_APP}, "Settings.ini", "xdg-open file://%s"),
    ]
    for programs, button, expected in cases:
        for name, text in programs.items():
            install(name, text)
        before = len(started())
        dialog.find(role="push button", name=button).click()
        path = p.path(button)
        if expected is None:
            box = p.window(role="alert")
            text = ("No text editor could be started for\n%s\n\nAny text editor can change this file; "
                    "the program reads it at its next start." % path)
            check(box.exists(role="label", name=text), "the message with the full path:\n%s" % box.dump())
            check(not box.exists(role="label", name=lambda n: "\\" in n or "print" in n),
                  "no stray backslash or printing error:\n%s" % box.dump())
            p.screenshot("debug-edit-ini-no-editor", box)
            box.find(role="push button", name="OK").click()
            box.wait_gone()
        else:
            p.wait(lambda: len(started()) > before, "%s started for %s" % (expected, button))
            check(started()[before:] == [expected % path],
                  "%s given the full path of %s: %r" % (expected, button, started()[before:]))
            check(not p.exists(role="alert"), "no message when an editor starts")
