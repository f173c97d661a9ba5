"""The boxes of a first start on an empty folder: the note on the line files the program
created, and the E-stop of the default line's controller (on the first serial port, which
cannot be opened, is taken, or does not answer the restart command). Both are boxes of the
program; the E-stop's comes at a moment of its own (at once, or once the controller's
answer is overdue), so a scenario answers it before it goes on."""
from zvscenario import check

CREATED = "Settings.ini file not found!\nDefault Settings.ini created"
LINE_STOP = ("I/O Controller 1 did not answer the restart command!", "I/O Controller 1 Disconnected!",
             "Serial Interface Error")


def box_saying(p, starts):
    """The program's box whose text begins with one of the texts, and that text; or None."""
    for window in p.windows():
        if window.role == "alert":
            for label in window.find_all(role="label"):
                if label.name.startswith(starts):
                    return window, label.name
    return None


def answer(box):
    box.find(role="push button", name="OK").click()
    box.wait_gone()


def created_box(p, shot=None):
    """The note on the created line files: it belongs to the main window and lies over it
    (a screenshot of the display with it, when shot names one); it is answered. An E-stop box
    that comes first is answered as well; whether one was is returned."""
    stopped = False
    while True:
        box, text = p.wait(lambda: box_saying(p, (CREATED,) + LINE_STOP), "a box of the first start")
        if text.startswith(CREATED):
            break
        answer(box)
        stopped = True
    check("Default IoSetup.ini created" in text, "the box names both files: %r" % text)
    p.wait(lambda: p.owned_by(box, p.main), "the box to belong to the main window")
    p.wait(lambda: p.stacked_above(box, p.main), "the box to lie over the main window")
    check(not any(w.name == "Operator Login" for w in p.windows()), "no login before the box is answered")
    if shot:
        p.screenshot(shot)
    answer(box)
    return stopped


def answer_line_stop(p):
    """Waits for the default line's E-stop box and answers it."""
    box, text = p.wait(lambda: box_saying(p, LINE_STOP), "the E-stop box of the default line's controller")
    answer(box)
