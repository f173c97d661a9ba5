#!/usr/bin/python3
# After a login the keyboard rests where typing changes nothing: on the tab strip, not in
# the camera's Exposure box (the first control of the window that takes keys) nor on the
# logout button. So after the login at start, after the login that follows a logout, and
# on a start that logs the last operator in by itself: keys typed then leave the camera's
# exposure as it was.
import os

os.environ.setdefault("ZV_SCENARIO_WM", "openbox")
os.environ.setdefault("ZV_SCENARIO_SCREEN", "1600x1000x24")
from mainwindow_common import log_in  # noqa: E402
from zvscenario import Program, check  # noqa: E402


def typing_changes_nothing(p, shot):
    strip = p.main.find(role="page tab list")
    strip.wait(lambda n: n.focused, "the keyboard focus on the tab strip")
    focused = ["%s %r" % (n.role, n.name) for n in p.main.find_all(focused=True)]
    check(len(focused) == 1, "one control has the focus: %s" % focused)
    exposure = p.main.find(role="text", name="Exposure")
    exposure.wait(lambda n: n.text != "", "camera 1's exposure in the box")
    before = exposure.text
    p.type("77")
    p.key("Return")
    p.screenshot(shot, p.main)
    check(exposure.text == before, "the typed keys changed the exposure: %r, was %r" % (exposure.text, before))
    check(strip.focused, "the focus stays on the tab strip")


with Program(copy=["three-cameras.cjb"], args=["three-cameras.cjb"],
             files={"ZentrovaSettings.cfg": "[System]\r\nLastOperatorLogin=0\r\n"}) as p:
    p.main.find(role="image", name="Camera 1").wait(lambda n: n.has_state("selected"), "camera 1 selected by the job")
    log_in(p, "Erin Walsh")
    typing_changes_nothing(p, "scenario-login-focus")
    # The logout button had the keys before this login: they do not go back to it.
    p.main.find(role="push button", name="Log out / Change operator").click()
    box = p.window(role="alert")
    box.find(role="push button", name="Yes").click()
    box.wait_gone()
    log_in(p, "Finn Okoro")
    typing_changes_nothing(p, "scenario-login-focus-after-logout")
    check(p.terminate() == 0, "the program ends")
    # A start that logs the last operator in by itself.
    p.write("ZentrovaSettings.cfg", "[System]\r\nLastOperatorLogin=1\r\n")
    p.restart()
    p.main.find(role="label", name="Finn Okoro")
    typing_changes_nothing(p, "scenario-login-focus-auto")
