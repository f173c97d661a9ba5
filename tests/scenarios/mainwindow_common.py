"""What the main window scenarios share."""


def settings_file(**sections):
    """The text of a ZentrovaSettings.cfg that keeps start-up's login of the last operator
    (as the scenarios' default file does) and adds the given sections, as
    settings_file(UI="InitialTab=2")."""
    text = "[System]\r\nLastOperatorLogin=1\r\n"
    for section, lines in sections.items():
        text += "[%s]\r\n%s\r\n" % (section, lines)
    return text
