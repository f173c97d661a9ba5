#!/usr/bin/python3
# The first start on an empty folder: the box that says which line files were created
# shows over the main window, owned by it, and the Operator Login comes only after the
# operator has read it.
import os

os.environ.setdefault("ZV_SCENARIO_WM", "openbox")
os.environ.setdefault("ZV_SCENARIO_SCREEN", "1600x1000x24")
from zvscenario import Program, check  # noqa: E402

with Program(defaults=False) as p:
    box = p.window(role="alert")
    text = " ".join(n.name for n in box.find_all(role="label"))
    check("Default Settings.ini created" in text and "Default IoSetup.ini created" in text,
          "the box names both files:\n%s" % box.dump())
    check(p.owned_by(box, p.main), "the box belongs to the main window")
    p.wait(lambda: p.stacked_above(box, p.main), "the box to lie over the main window")
    check(box.has_state("active"), "the box is the active window")
    check(not any(w.name == "Operator Login" for w in p.windows()), "no login before the box is answered")
    p.screenshot("scenario-first-start-box")
    box.find(role="push button", name="OK").click()
    box.wait_gone()
    login = p.window(role="dialog", name="Operator Login")
    check(p.owned_by(login, p.main), "the login belongs to the main window")
    p.wait(lambda: p.stacked_above(login, p.main), "the login to lie over the main window")
    p.screenshot("scenario-first-start-login")
