"""What the main window scenarios share."""
from zvscenario import check


def settings_file(**sections):
    """The text of a ZentrovaSettings.cfg that keeps start-up's login of the last operator
    (as the scenarios' default file does) and adds the given sections, as
    settings_file(UI="InitialTab=2")."""
    text = "[System]\r\nLastOperatorLogin=1\r\n"
    for section, lines in sections.items():
        text += "[%s]\r\n%s\r\n" % (section, lines)
    return text


def answer_box(p, text, button="OK"):
    """The message box with this text, closed with the button (OK unless named)."""
    box = p.window(role="alert")
    labels = [label.name for label in box.find_all(role="label")]
    check(text in labels, "the message %r: %r" % (text, labels))
    box.find(role="push button", name=button).click()
    box.wait_gone()


def open_job(p, path):
    """File > Open with the job's path typed as the file name; waits until the dialog has gone."""
    p.menu("File", "Open...")
    dialog = p.window(role="dialog", name="Open")
    dialog.find(role="text", name="File name:").set_text(path)
    dialog.find(role="push button", name="Open").click()
    dialog.wait_gone()


def log_in(p, name):
    """The name typed into the Operator Login and confirmed; waits until the main window
    shows it."""
    login = p.window(role="dialog", name="Operator Login")
    login.find(role="text").set_text(name)
    login.find(role="push button", name="OK").click()
    login.wait_gone()
    p.main.find(role="label", name=name)
