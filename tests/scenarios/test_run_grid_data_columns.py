#!/usr/bin/python3
# On the smallest screen (1024 x 768, the window maximised under a window manager) the run
# grid's data columns, narrowed beside the keys, keep the beginning of their texts: a
# French name, street and town and an amount in euros show their start with an ellipsis
# at the end (whole in their names and tooltips), so that amounts of different size do not
# look alike; the keys show whole.
import os

os.environ.setdefault("ZV_SCENARIO_WM", "openbox")
os.environ.setdefault("ZV_SCENARIO_SCREEN", "1024x768x24")

from readerline import reader_job  # noqa: E402
from runscreenline import RunScreenLine, cell, data_file  # noqa: E402
from zvscenario import check  # noqa: E402

DATA_FILE = data_file(["Name", "Street", "Town", "Amount"])

RECORDS = [("LOT26-000146", "Jean-\u00c9tienne Rousseau de Saint-Aubin", "147 boulevard Saint-Germain-des-Pr\u00e9s",
            "Saint-R\u00e9my-de-Provence-sur-Durance", "4097,86 EUR"),
           ("LOT26-000147", "Marie-Th\u00e9r\u00e8se Rousseau de Saint-Aubin", "12 boulevard Saint-Germain-des-Pr\u00e9s",
            "Saint-R\u00e9my-de-Provence-sur-Durance", "97,86 EUR"),
           ("LOT26-000148", "Anne-Sophie Rousseau de Saint-Aubin", "3 boulevard Saint-Germain-des-Pr\u00e9s",
            "Saint-R\u00e9my-de-Provence-sur-Durance", "14097,86 EUR")]
# The data file in the program's default code page (Windows-1252), the amounts quoted.
DATA = ("Key,Name,Street,Town,Amount\n" + "".join(
    '%s,%s,%s,%s,"%s"\n' % record for record in RECORDS)).encode("cp1252")
KEYS = [record[0] for record in RECORDS]

line = RunScreenLine("127.0.181.11", "127.0.181.12")
line.files["line.cjb"] = reader_job(line.reader, "Key", 0, DATA_FILE)
line.files["mailing.csv"] = DATA
with line.program() as p:
    p.maximize(p.main)
    grid = line.start(p)
    check([h.strip() for h in grid.headers()] == ["0:Key*", "Name", "Street", "Town", "Amount"],
          "the columns: %r" % grid.headers())
    line.read_keys(p, grid, KEYS)
    grid.wait(lambda g: g.cell(0, 4) == RECORDS[2][4], "the last piece's record in its row")
    # The grid fits its columns at its next refresh: the keys then show whole.
    grid.wait(lambda g: all(not cell(g, row, 0).description for row in range(3)),
              "the keys shown whole: %r" % [cell(grid, row, 0).description for row in range(3)])

    shown = {}
    for row in range(3):
        record = RECORDS[2 - row]
        for column in range(1, 5):
            text, description = grid.cell(row, column), cell(grid, row, column).description
            check(text == record[column], "row %d column %d holds %r: %r" % (row, column, record[column], text))
            if description:
                check(description.endswith("\u2026") and len(description) > 1 and text.startswith(description[:-1]),
                      "row %d column %d keeps its beginning (%r shows %r)" % (row, column, text, description))
            shown[(row, column)] = description or text
    for column in (1, 2, 3):
        check(shown[(0, column)] != grid.cell(0, column), "the long texts of column %d shortened: %r" %
              (column, shown[(0, column)]))
    amounts = [shown[(row, 4)] for row in range(3)]
    check(len(set(amounts)) == 3, "the amounts look different: %r" % amounts)
    x, y, w, h = cell(grid, 0, 4).extents
    check(w > 0 and x + w <= 1024, "the amount column on the screen: %r" % ((x, w),))
    p.screenshot("run-grid-data-columns-1024x768")
