#!/usr/bin/python3
# The run screen on a simulated line: pieces enter on the controller's shift sensor and move
# slot by slot through the grid, each row showing its piece's read and its record's data
# columns; a misread piece's row shows MISREAD on the fail colour; the operator selects a
# piece's row and removes it with Clear Selected (the run log has it as cleared);
# Print/Stop starts and stops the simulated printer, its caption following the printer's
# report; the lamps show logging and the data file, the records processed count the
# logged pieces, and the health gauge follows the health the run log writes.
import re

from runscreenline import RunScreenLine, cell, cell_colour, first_column, health
from zvscenario import check

line = RunScreenLine("127.0.39.21", "127.0.39.22")
with line.program() as p:
    grid = line.start(p)
    check([h.strip() for h in grid.headers()] == ["0:Key*", "Name", "Town", "Field 3", "Field 4"], "the columns: %r" % grid.headers())
    check(first_column(grid) == ["<Empty>"] * 6, "an empty line: %r" % grid.rows())
    lamps = {name: p.main.find(name=name, showing=True) for name in ("Logging Active", "Data-File Present", "E-Stop")}

    # A piece enters and is read: its key and its record's columns in row 1.
    line.shift(p)
    grid.wait(lambda g: g.cell(0, 0) == "<?????>", "the new piece, unread, in slot 1")
    line.read(p, "M001")
    grid.wait(lambda g: g.rows()[0][:3] == ["M001", "Name 1", "Town 1"], "the read and its record in slot 1")
    p.wait(lambda: cell_colour(p, grid, 1, 0) == (255, 255, 224),
           lambda: "an empty slot on light yellow: %r" % (cell_colour(p, grid, 1, 0),))

    # The line moves: the piece goes on to slot 2, the next one enters.
    line.shift(p)
    grid.wait(lambda g: first_column(g)[:2] == ["<?????>", "M001"], "the piece moved to slot 2")
    line.read(p, "M002")
    line.shift(p)
    line.read(p, "NOREAD")
    grid.wait(lambda g: first_column(g)[:3] == ["MISREAD", "M002", "M001"], "the misread piece in slot 1")
    # The grid paints its rows in its own time, after its cells tell their texts.
    p.wait(lambda: cell_colour(p, grid, 0, 0) == (255, 0, 0),
           lambda: "the misread row on the fail colour: %r" % (cell_colour(p, grid, 0, 0),))
    p.wait(lambda: cell_colour(p, grid, 1, 0) != (255, 0, 0), "a read row not on the fail colour")
    p.screenshot("run-screen-mid-run", p.main)

    # The operator removes M002: a click on its row, Clear Selected, Yes.
    cell(grid, 1, 0).mouse_click()
    p.main.find(role="push button", name="Clear Selected").click()
    question = p.window(role="alert", name=re.compile("Remove Pieces"))
    check(question.exists(role="label", name="Remove the 1 selected piece(s)?"), "the question: %s" % question.dump())
    question.find(role="push button", name="Yes").click()
    grid.wait(lambda g: first_column(g)[:3] == ["MISREAD", "<Empty>", "M001"], "the piece gone from slot 2")
    p.wait(lambda: any("M002" in l and "Software Clear-Selected" in l for l in line.pieces_logged(p)),
           "the cleared piece in the run log")

    # Print starts the printer; its report turns the button into Stop, which stops it.
    button = p.main.find(role="push button", name="Print")
    button.click()
    line.printer.wait_line(r"start printing", "the printer to be told to print")
    stop = p.main.find(role="push button", name="Stop")
    stop.click()
    line.printer.wait_line(r"stop printing", "the printer to be told to stop")
    p.main.find(role="push button", name="Print")

    # M001 reaches the done slot and is logged; the misread piece after it.
    for _ in range(4):
        line.shift(p)
    p.wait(lambda: len(line.pieces_logged(p)) >= 3, "the pieces logged at the done slot")
    logged = line.pieces_logged(p)
    check(any("M001" in l and "PIECE OK" in l for l in logged), "M001 logged good: %r" % logged)
    gauge = p.main.find(role="dial", name="Health Gauge")
    gauge.wait(lambda g: g.value == health(p, line), "the gauge at the run log's health %r" % health(p, line))
    check(health(p, line) < 100, "a failed piece lowers the health: %r" % logged)
    # The data file's heading line is its record 0, which is never printed: 1 of 5.
    p.main.find(role="label", name="1 of 5 Records Processed (20%)")
    lamps["Logging Active"].wait(lambda n: n.description == "On", "the logging lamp on")
    lamps["Data-File Present"].wait(lambda n: n.description == "On", "the data-file lamp on")
    check(lamps["E-Stop"].description == "Off", "no E-stop")
    health_list = p.main.find(role="tree", name="Health") if p.main.exists(role="tree", name="Health") else \
        p.main.find(name="Health", role=re.compile("table|tree|list"))
    p.wait(lambda: "Removed" in str(health_list.dump()), "the removed piece's category in the health list")
