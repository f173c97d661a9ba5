#!/usr/bin/python3
# Help > About shows the program's version and the versions it found, the I/O controller's
# among them as the simulated controller reports it; View > Clear Log empties the log and
# takes the Log tab's flag down; the menus' commands are enabled on the Camera tab.
import re

from toolstopline import StopLine
from zvscenario import Program, check

line = StopLine("127.0.35.23")
with line.program() as p:
    line.linked(p)
    p.wait(lambda: "Controller Version = 100B:4" in line.trace(p), "the controller's version reply")
    p.menu("Help", "About Zentrova...")
    about = p.window(role="dialog", name="About Zentrova")
    labels = [label.name for label in about.find_all(role="label")]
    check(any(re.match(r"^Orlun Zentrova Version \d+\.\d+\.\d+\.\d+$", text) for text in labels),
          "the program's version:\n%s" % "\n".join(labels))
    versions = next((text for text in labels if "I/O controller:" in text), "")
    # The simulated controller reports firmware 0x100B0004: the first controller's part.
    check(re.search(r"^I/O controller: [0-9A-F]{4}\.[0-9A-F]+ / 100B\.4$", versions, re.M),
          "the controller's firmware in the versions:\n%s" % versions)
    check(re.search(r"^USB Camera driver: ", versions, re.M) and re.search(r"^Decoding library: ", versions, re.M),
          "the driver and decoding library lines:\n%s" % versions)
    p.screenshot("scenario-about", about)
    about.find(role="push button", name="OK").click()
    about.wait_gone()

# A job whose cameras are not plugged in flags the Log tab on the Camera tab.
with Program(copy=["three-cameras.cjb"], args=["three-cameras.cjb"]) as p:
    tab = p.find(role="page tab", name="Log")
    tab.wait(lambda n: n.description == "flagged", "the Log tab to be flagged")
    working = {"File": ["New", "Open...", "Save", "Image Folder...", "Missed Records...", "I/O Test...", "I/O Timing..."],
               "Camera": ["Add Camera...", "Remove Camera...", "Properties...", "Run", "Decode Image"],
               "Run": ["Stop On Error"],
               "View": ["Options...", "Clear Log", "Customize Toolbar...", "Intensity Histogram"]}
    for menu in ["File", "Camera", "Run", "View"]:
        popup = p.open_menu(menu)
        for name in working.get(menu, []):
            # Stop On Error is a check item: any kind of menu item.
            item = [n for n in popup.find_all(name=name) if "menu item" in n.role.lower()]
            check(item and item[0].enabled, "%s > %s is enabled" % (menu, name))
        p.key("Escape")
        popup.wait_gone()
    p.menu("View", "Clear Log")
    tab.wait(lambda n: n.description != "flagged", "Clear Log to take the flag down")
    tab.click()
    log = p.main.find(role="list", name="Log")
    log.wait(lambda n: not n.items(), "the log to be empty")
