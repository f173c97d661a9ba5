"""What the camera dialogs' scenarios share: choosing in a drop-down list and reading a
dialog's value labels."""
from zvscenario import check


def choose(p, combo, text, entries):
    """Picks the entry of the drop-down list: the list opened with the pointer, then the
    arrow keys from the entry shown to the one wanted, and Return."""
    steps = entries.index(text) - entries.index(combo.name)
    combo.mouse_click()
    p.wait(lambda: combo.exists(role="list item", name=text), "the list of %r to open" % combo)
    for _ in range(abs(steps)):
        p.key("Down" if steps > 0 else "Up")
    p.key("Return")
    combo.wait(lambda n: n.name == text, "%r chosen" % text)


def value(dialog, caption):
    return dialog.find(role="label", label=caption).name
