"""A line for the controller dialog scenarios: the reader line of readerline.py with its
slots given section by section (each slot's lines, e.g. "Shift Sensor=2\\nDetect Jams=1"),
further [System] keys and an IoSetup.ini of its own."""

from readerline import CONFIG, SETTINGS, ReaderLine, reader_job


class CtrlLine(ReaderLine):
    def __init__(self, controller, slots, system="", iosetup="[Version]\n"):
        super().__init__(controller)
        settings = SETTINGS % {"controller": controller, "slots": len(slots)}
        settings = settings.replace("EStop Outputs=4\n", "EStop Outputs=4\n" + system)
        for n, lines in enumerate(slots, start=1):
            settings += "[Slot %d]\n%s\n" % (n, lines)
        self.files = {"Settings.ini": settings, "IoSetup.ini": iosetup,
                      "line.cjb": reader_job(self.reader, "Key", 0), "ZentrovaSettings.cfg": CONFIG}

    def set_up(self, p):
        """Waits until the controller's power-up has set the line up and cleared it (a
        piece entered before that clear would be lost)."""
        self.linked(p)

        def ready():
            trace = self.trace(p)
            at = trace.rfind("Handle Ctrlr 0 PowerUp")
            return at >= 0 and "Clearing camReadQ" in trace[at:]
        p.wait(ready, "the line set up and cleared after the controller's power-up")

    def pieces_logged(self, p):
        text = p.read("line.log") if p.exists_file("line.log") else ""
        return [line for line in text.splitlines() if "\tPIECE " in line]
