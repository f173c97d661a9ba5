#!/usr/bin/python3
# The menu bar's mnemonics typed into the main window: Alt+H opens Help, Escape closes it, and Alt+F then opens File, a pop-up having just closed; Alt
# with a character no item has opens nothing.
from zvscenario import Program, check

with Program() as p:
    p.main.activate()
    bar = p.main.find(role="menu bar")

    def opens(combination, name, first):
        item = bar.find(role="menu item", name=name)
        p.key(combination)
        popup = p._wait_popup(item)
        popup.find(role="menu item", name=first)
        p.screenshot("scenario-menu-mnemonic-" + name.lower(), p.main)
        p.key("Escape")
        popup.wait_gone()

    opens("alt+h", "Help", "About Zentrova...")
    opens("alt+f", "File", "New")
    opens("alt+h", "Help", "About Zentrova...")
    p.key("alt+q")
    check(not any(p.main.find_all(role="popup menu")), "no pop-up for a character no item has")
