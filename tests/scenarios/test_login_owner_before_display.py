#!/usr/bin/python3
# A dialog belongs to its owner from the moment the program shows it. With the window manager
# held (as a busy machine keeps it from running), the Operator Login that follows a logout
# is on the accessibility bus before it is on the display, and its window already names
# the main window as its owner: no window manager gets it without. Meanwhile the window
# beneath it (the main window) is not taken for it. Once the window manager runs again, the
# login belongs to the main window and lies over it.
import os
import signal

os.environ.setdefault("ZV_SCENARIO_WM", "openbox")
os.environ.setdefault("ZV_SCENARIO_SCREEN", "1600x1000x24")
import zvscenario  # noqa: E402
from zvscenario import Program, _x11, check  # noqa: E402

with Program() as p:
    p.main.find(role="label", name="Ann Miller")
    main = p._x_window(p.main)
    manager = zvscenario._session.wm
    os.kill(manager.pid, signal.SIGSTOP)
    try:
        p.main.find(role="push button", name="Log out / Change operator").click()
        box = p.window(role="alert")
        box.find(role="push button", name="Yes").click()
        login = p.window(role="dialog", name="Operator Login")
        waiting = p.wait(lambda: [w for w in _x11.unmapped(p.process.pid) if _x11.title(w) == "Operator Login"],
                         "the login's window waiting for the window manager")
        check(len(waiting) == 1, "one login window: %r" % waiting)
        check(_x11.owner(waiting[0]) == main,
              "the login names the main window %#x as its owner before it is on the display: %r"
              % (main, _x11.owner(waiting[0])))
        beneath = _x11.window_with_area(p.process.pid, login.extents, login.name)
        check(beneath is None, "a window on the display taken for the login not yet there: %r (main %r)"
              % (beneath, main))
    finally:
        os.kill(manager.pid, signal.SIGCONT)
    p.wait(lambda: p.owned_by(login, p.main), "the login to belong to the main window")
    p.wait(lambda: p.stacked_above(login, p.main), "the login to lie over the main window")
    p.screenshot("scenario-login-owner-before-display")
