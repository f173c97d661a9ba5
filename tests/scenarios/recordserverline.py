"""The run screen line of runscreenline.py with its records on a simulated record server
(Location=2): the key read of a piece is looked up on the server, whose records are
"K<n>|Name <n>", and a piece logged good at the done slot marks its record processed.
The job's first data column is the record's second field (the name)."""
from runscreenline import RunScreenLine
from readerline import reader_job
from zvscenario import Peer

SERVER = """[File]
Location=2
[ZV Server]
Enabled=1
IP Address=%(server)s
Port Number=%(port)d
"""

COLUMNS = """[File]
Used=0
[DataFileSettings]
FieldNum.1=2
FieldName.1=Name
FieldNum.2=0
FieldName.2=
FieldNum.3=0
FieldName.3=
FieldNum.4=0
FieldName.4=
"""


class RecordServerLine(RunScreenLine):
    def __init__(self, controller, printer, server, port, records, *server_args):
        super().__init__(controller, printer)
        self.server = Peer("sim_record_server", server, str(port), "--records", str(records), *server_args,
                           ready="listening")
        self.peers.append(self.server)
        self.files["Settings.ini"] += SERVER % {"server": server, "port": port}
        self.files["line.cjb"] = reader_job(self.reader, "Key", 0, COLUMNS)

    def records_known(self, p):
        """Waits until the engine counts the server's records (an assumed count, taken a
        second after the server is connected): the run screen's data-file lamp is on."""
        lamp = p.main.find(name="Data-File Present", showing=True)
        lamp.wait(lambda n: n.description == "On", "the data-file lamp on")

    def process(self, p, keys):
        """Each key read on a piece of its own, then the pieces moved on until every one is
        logged at the done slot."""
        for key in keys:
            self.shift(p)
            self.read(p, key)
        for _ in range(5):
            self.shift(p)

        def logged_good():
            lines = self.pieces_logged(p)
            return all(any(key in l and "PIECE OK" in l for l in lines) for key in keys)
        p.wait(logged_good, "the pieces %s logged good" % ", ".join(keys))
