#!/usr/bin/python3
# The missed-record report of a job whose local data file is Western European 8-bit text
# in the definition's code page 1252 ("Café", "Zürich" as the bytes E9 and FC; "301,00 €"
# and "œ’„“–—" as bytes of 80-9F): no piece has run, so File > "Missed Records..." lists
# every record, and the report's lines hold the data file's own bytes, as the run and
# success logs do.
from readerline import CONFIG, ReaderLine, line_settings, reader_job, write_missed_records
from runscreenline import DATA_FILE
from zvscenario import check

CONTROLLER = "127.0.91.14"
# The run screen line's data file (Name and Town the report's columns), in 8-bit text.
DATA = (b"M001,Caf\xe9,Z\xfcrich\r\nM002,Plain,Town\r\nM003,\xc5se,Sm\xf8rum\r\n"
        b"M004,\"301,00 \x80\",\x9c\x92\x84\x93\x96\x97\r\n")

line = ReaderLine(CONTROLLER)
line.files = {"Settings.ini": line_settings(CONTROLLER, 4), "line.cjb": reader_job(line.reader, "Key", 0, DATA_FILE),
              "ZentrovaSettings.cfg": CONFIG, "mailing.csv": DATA}
with line.program() as p:
    line.linked(p)
    report = write_missed_records(p)
    expected = (b"1\tCaf\xe9\tZ\xfcrich\t\t\r\n2\tPlain\tTown\t\t\r\n3\t\xc5se\tSm\xf8rum\t\t\r\n"
                b"4\t301,00 \x80\t\x9c\x92\x84\x93\x96\x97\t\t\r\n")
    check(report == expected, "the data file's bytes in the report:\n%r\nexpected\n%r" % (report, expected))
