"""A line that a misread stops, for the tool stop events scenarios: the reader line of
readerline.py, 4 slots long (done at slot 3, removed at slot 4), whose reader's one tool,
"Reader", is the key tool and stops the line at its first misread ("NOREAD")."""
from readerline import CONFIG, ReaderLine, line_settings, reader_job


class StopLine(ReaderLine):
    def __init__(self, address):
        super().__init__(address)
        self.files = {"Settings.ini": line_settings(address, 4), "IoSetup.ini": "[Version]\r\n",
                      "line.cjb": reader_job(self.reader, "Reader", 1), "ZentrovaSettings.cfg": CONFIG}
