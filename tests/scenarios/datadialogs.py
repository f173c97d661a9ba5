"""What the scenarios of the data navigation dialogs share."""
from gi.repository import GLib

from zvscenario import Node, tolerate

# Controls whose items are children on the bus: a file of many records makes a walk through
# them take minutes, so the look-ups below pass them by.
MANY_ITEMS = {"table", "tree table", "tree", "list"}


def find_outside_lists(node, role, name=None):
    """The first control on the screen below the node with the role (and the name), looked
    for breadth first without going into tables, trees and lists; None when there is none."""
    queue = node.children()
    while queue:
        child = queue.pop(0)
        try:
            if not child.showing:
                continue
            kind = child.role
            if kind == role and (name is None or child.name == name):
                return child
            if kind not in MANY_ITEMS:
                queue.extend(child.children())
        except GLib.Error as error:
            tolerate(error)
    return None


def selected_row(table):
    """The key and the screen rectangle of the selected row's cells, read through the
    table's own interface (not a walk through its cells)."""
    acc = table._table()
    rows = list(acc.get_selected_rows())
    if not rows:
        return None, None
    cells = [Node(acc.get_accessible_at(rows[0], c), table.program) for c in range(acc.get_n_columns())]
    boxes = [c.extents for c in cells]
    left, top = min(b[0] for b in boxes), min(b[1] for b in boxes)
    right, bottom = max(b[0] + b[2] for b in boxes), max(b[1] + b[3] for b in boxes)
    return cells[0].name, (left, top, right - left, bottom - top)


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def clear_of(table, dialogs, what):
    """Until no dialog ({title: dialog}) covers the table's selected row and none covers
    another: a dialog moves off the row found after the find, in the program's own time."""
    def clear():
        _, row = selected_row(table)
        boxes = [(title, dialog.extents) for title, dialog in dialogs.items()]
        over = ["%s %r over the row %r" % (title, box, row) for title, box in boxes if row and overlap(box, row)]
        over += ["%s %r over %s %r" % (a, abox, b, bbox) for i, (a, abox) in enumerate(boxes)
                 for b, bbox in boxes[i + 1:] if overlap(abox, bbox)]
        clear.last = over
        return row is not None and not over
    clear.last = []
    table.wait(lambda n: clear(), lambda: "%s (still covered: %s)" % (what, "; ".join(clear.last) or "no row selected"))


def find_with(dialog, title, key):
    """Finds the record of the key (a letter and the record's number) with the navigation
    dialog of the title, as an operator types it: its number into Go To Record, the key
    into Lookup Key, the key over the whole file into Search File."""
    if title == "Go To Record":
        dialog.find(role="text", label="Enter record number:").set_text(key[1:].lstrip("0"))
    elif title == "Lookup Key":
        dialog.find(role="combo box", label="Key:").find(role="text").set_text(key)
    else:
        dialog.find(role="combo box", label="Find what :").find(role="text").set_text(key)
        dialog.find(role="radio button", name="Whole File").click()
    dialog.find(role="push button", name="Go To" if title == "Go To Record" else "Find").click()
