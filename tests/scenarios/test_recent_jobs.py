#!/usr/bin/python3
# The recent jobs: the toolbar's Open button opens a job; its arrow lists the jobs opened,
# most recent first, and a job chosen there opens; a job that has gone from the disk
# leaves the list when it is chosen; the list is under File after a restart. The list
# filled anew while the gone job's message is up (as an assistive tool can open it past the
# message) and the program ended then: it ends cleanly.
import os

from zvscenario import Program, check


def open_with_dialog(p, name):
    dialog = p.window(role="dialog", name="Open")
    dialog.find(role="text", name="File name:").set_text(p.path(name))
    dialog.find(role="push button", name="Open").click()
    dialog.wait_gone()
    p.wait(lambda: p.main.name == name + " - Zentrova", "%s in the title" % name)


def recent_under_arrow(p):
    """The items of the Open button's drop-down menu, by name, and the menu."""
    button = p.main.find(role="tool bar", name="Toolbar").find(role="push button", name="Open")
    button.click("ShowMenu")
    popup = p.find(role="popup menu", name="")
    items = popup.find_all(role="menu item")
    return popup, items


with Program(copy=["three-cameras.cjb", "snapshots.cjb"]) as p:
    toolbar = p.main.find(role="tool bar", name="Toolbar")
    # The Open button is pressed for its command and shows its menu, each on its own.
    actions = toolbar.find(role="push button", name="Open").actions()
    check(sorted(actions) == ["Press", "ShowMenu"], "the Open button's actions: %r" % actions)
    toolbar.find(role="push button", name="Open").click("Press")
    open_with_dialog(p, "three-cameras.cjb")
    toolbar.find(role="push button", name="Open").click("Press")
    open_with_dialog(p, "snapshots.cjb")

    popup, items = recent_under_arrow(p)
    names = [item.name for item in items]
    check(names == ["1 " + p.path("snapshots.cjb"), "2 " + p.path("three-cameras.cjb")],
          "the recent jobs, most recent first: %r" % names)
    p.screenshot("scenario-recent-jobs", p.main)
    items[1].mouse_click()
    popup.wait_gone()
    p.wait(lambda: p.main.name == "three-cameras.cjb - Zentrova", "the recent job to open")
    p.main.find(role="image", name="Camera 3")

    # A job that has gone leaves the list when it is chosen; the open job stays.
    os.remove(p.path("snapshots.cjb"))
    popup, items = recent_under_arrow(p)
    check([item.name for item in items][1] == "2 " + p.path("snapshots.cjb"), "the gone job is still listed")
    items[1].mouse_click()
    popup.wait_gone()
    box = p.window(role="alert")
    check(box.exists(role="label", name='Invalid job file.\n\nFile: "%s"\n\nThe file does not exist.' % p.path("snapshots.cjb")),
          "the gone job's message:\n%s" % box.dump())
    box.find(role="push button", name="OK").click()
    box.wait_gone()
    check(p.main.name == "three-cameras.cjb - Zentrova", "the open job stays: %r" % p.main.name)
    check(p.main.exists(role="image", name="Camera 3"), "with its cameras")
    popup, items = recent_under_arrow(p)
    names = [item.name for item in items]
    check(names == ["1 " + p.path("three-cameras.cjb")], "the gone job left the list: %r" % names)
    p.key("Escape")
    popup.wait_gone()

    check(p.terminate() == 0, "the program ends")
    p.restart()
    popup = p.open_menu("File")
    check(popup.exists(role="menu item", name="1 " + p.path("three-cameras.cjb")),
          "the recent job under File after a restart:\n%s" % popup.dump())
    os.remove(p.path("three-cameras.cjb"))
    popup.find(role="menu item", name="1 " + p.path("three-cameras.cjb")).mouse_click()
    box = p.window(role="alert")
    popup, items = recent_under_arrow(p)
    check(p.terminate() == 0, "the program ends cleanly with the message and the list up")
