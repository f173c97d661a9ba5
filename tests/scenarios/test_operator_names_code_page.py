#!/usr/bin/python3
# The program's own files are code page 1252. The Machine Id written in Settings.ini with an
# en dash (the byte 0x96) shows on the main window as that dash. The operator "Maëlle
# Lœillet" logs in; at File > Exit ZVSystem.cfg keeps her name as the page's bytes (it was
# not written at all: the last job, the operators and the window places were lost), and
# the next start offers her. An operator whose name the page cannot hold ("Łukasz") is left
# out of the file at exit, the operator is told which, and everything else is saved.
import os
import re

from mainwindow_common import log_in
from zvscenario import DATA_DIR, Program, check

with open(os.path.join(DATA_DIR, "Settings.ini"), "rb") as f:
    SETTINGS = f.read().rstrip(b"\r\n") + b"\r\n[Log]\r\nMachine Id=Ligne 5 \x96 S\xfcd\r\n"
MAELLE = "Ma\u00eblle L\u0153illet"
LUKASZ = "\u0141ukasz"


with Program(files={"Settings.ini": SETTINGS, "ZentrovaSettings.cfg": "[System]\r\nLastOperatorLogin=0\r\n"}) as p:
    log_in(p, MAELLE)
    p.main.find(role="label", name="Machine Id: Ligne 5 \u2013 S\u00fcd")
    p.screenshot("scenario-operator-names-code-page", p.main)
    p.menu("File", "Exit")
    check(p.wait_exit() == 0, "the program ends with status 0")
    state = p.read_bytes("ZVSystem.cfg")
    check(b"\r\nOperator0=Ma\xeblle L\x9cillet\r\nOperator1=Ann Miller\r\n" in state,
          "her name in the page's bytes, before the operator known before:\n%r" % state)
    check(re.search(rb"\r\nWinSave\d+=1,", state), "the main window's place is kept:\n%r" % state)
    check(p.read_bytes("Settings.ini") == SETTINGS, "Settings.ini is left as it was")

    p.restart()
    login = p.window(role="dialog", name="Operator Login")
    combo = login.find(role="combo box", label="Operator:")
    check(combo.name == MAELLE, "the next start offers her first: %r" % combo.name)
    log_in(p, LUKASZ)
    p.menu("File", "Exit")
    box = p.window(role="alert")
    texts = [label.name for label in box.find_all(role="label")]
    check(any("cannot keep these values" in t and 'Operator "%s"' % LUKASZ in t for t in texts),
          "the operator is told which name is not kept:\n%s" % box.dump())
    p.screenshot("scenario-operator-name-not-kept", box)
    box.find(role="push button", name="OK").click()
    check(p.wait_exit() == 0, "the program ends with status 0")
    state = p.read_bytes("ZVSystem.cfg")
    check(b"\r\nOperator0=Ma\xeblle L\x9cillet\r\nOperator1=Ann Miller\r\n[" in state,
          "the operators the file can hold are saved, the other left out:\n%r" % state)
    check(b"?" not in state and re.search(rb"\r\nWinSave\d+=1,", state), "the rest is saved:\n%r" % state)
