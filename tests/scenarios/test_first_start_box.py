#!/usr/bin/python3
# The first start on an empty folder: the box that says which line files were created
# shows over the main window, owned by it, and the Operator Login comes only after the
# operator has read it.
import os

os.environ.setdefault("ZV_SCENARIO_WM", "openbox")
os.environ.setdefault("ZV_SCENARIO_SCREEN", "1600x1000x24")
from firststart import LINE_STOP, answer, box_saying, created_box  # noqa: E402
from zvscenario import Program  # noqa: E402

with Program(defaults=False) as p:
    created_box(p, "scenario-first-start-box")
    # The login follows; an E-stop box of the default line's controller that is up first
    # is answered before it.
    def login_or_stop():
        for window in p.windows():
            if window.name == "Operator Login":
                return window
        stop = box_saying(p, LINE_STOP)
        if stop:
            answer(stop[0])
        return None
    login = p.wait(login_or_stop, "the Operator Login")
    p.wait(lambda: p.owned_by(login, p.main), "the login to belong to the main window")
    p.wait(lambda: p.stacked_above(login, p.main), "the login to lie over the main window")
    p.screenshot("scenario-first-start-login")
