"""A short line for the run screen scenarios: the reader line of readerline.py, 6 slots
long (the printer shown at slot 3, done at slot 5, removed at slot 6), a simulated printer
that starts stopped, and the reader's one tool, "Key", reading the key of a record of the
job's data file (4 records; Name and Town are the run screen's data columns). With
stop=True the key tool stops the line at its first misread ("NOREAD")."""
import re

from readerline import CONFIG, ReaderLine, line_settings, reader_job
from zvscenario import Node, Peer, check

IOSETUP = """[Version]
[Printer 1]
id=401
IP Address=%(printer)s
Port Number=%(port)d
Record Mode=0
Max Print Q Len=0
"""


def data_file(names):
    """The job's data file section: mailing.csv, a CSV file whose first field is the key,
    with the run screen's four data columns named as given ("" for none), showing fields
    2 to 5."""
    columns = "".join("FieldNum.%d=%d\nFieldName.%d=%s\n" % (n, n + 1 if name else 0, n, name)
                      for n, name in enumerate(names, 1))
    return "[File]\nUsed=1\nFormat.FileType=CSV\nDataFile=@DIR@/mailing.csv\n[DataFileSettings]\n" + columns


DATA_FILE = data_file(["Name", "Town", "", ""])

DATA = "Key,Name,Town\nM001,Name 1,Town 1\nM002,Name 2,Town 2\nM003,Name 3,Town 3\nM004,Name 4,Town 4\n"


class RunScreenLine(ReaderLine):
    def __init__(self, controller, printer, stop=False):
        super().__init__(controller)
        self.port = 7390
        self.printer = Peer("sim_printer", printer, str(self.port), "--stopped")
        self.peers.append(self.printer)
        self.files = {"Settings.ini": line_settings(controller, 6, {3: "Printer Display Id=401\n"}),
                      "IoSetup.ini": IOSETUP % {"printer": printer, "port": self.port},
                      "line.cjb": reader_job(self.reader, "Key", 1 if stop else 0, DATA_FILE),
                      "ZentrovaSettings.cfg": CONFIG, "mailing.csv": DATA}

    def read_keys(self, p, grid, keys):
        """A piece enters for each key and the reader reads the key off it; returns once
        the grid's first rows show the keys, the last read first."""
        for key in keys:
            self.shift(p)
            self.read(p, key)
        grid.wait(lambda g: [row[0] for row in g.rows()[0:len(keys)]] == keys[::-1],
                  "the pieces read: %r" % grid.rows())

    def run_log(self, p):
        return p.read("line.log") if p.exists_file("line.log") else ""

    def pieces_logged(self, p):
        return [line for line in self.run_log(p).splitlines() if "\tPIECE " in line]

    def misread_logged(self, p):
        """A piece that the reader misreads ("NOREAD") leaves the line and is logged; returns
        the run screen's health list, which then has its categories."""
        self.shift(p)
        self.read(p, "NOREAD")
        for _ in range(6):
            self.shift(p)
        p.wait(lambda: self.pieces_logged(p), "the misread piece logged")
        return [n for n in p.main.find_all(name="Health") if n.role == "tree"][0]

    def start(self, p):
        """The run screen's grid once the line is set up: the E-stop output set off, the
        controller set up after its power-up and the line cleared, one row per slot."""
        self.linked(p)
        p.main.find(role="page tab", name="Run").click()
        grid = p.main.find(role="table", name="Slots")
        grid.wait(lambda g: g.row_count() == 6, "a row per slot")
        # The controller's power-up (its answer to the program's restart) sets the line up
        # again and clears it: a piece entered before that clear would be lost.
        def set_up():
            trace = self.trace(p)
            at = trace.rfind("Handle Ctrlr 0 PowerUp")
            return at >= 0 and "Clearing camReadQ" in trace[at:]
        p.wait(set_up, "the line set up and cleared after the controller's power-up")
        return grid


def double_click(node):
    """A double click of the pointer at the control's centre."""
    from zvscenario import Atspi
    x, y, w, h = node.area()
    Atspi.generate_mouse_event(x + w // 2, y + h // 2, "b1d")
    node.program._after_action("double-click")


def cell(table, row, column):
    """The accessible cell (for its place on the screen and a click on it)."""
    return Node(table._table().get_accessible_at(row, column), table.program)


def header_boxes(table):
    """The screen areas (x, y, w, h) of the table's column headers, by column."""
    acc = table._table()
    boxes = []
    for c in range(acc.get_n_columns()):
        rect = acc.get_column_header(c).get_extents(0)  # screen coordinates
        boxes.append((rect.x, rect.y, rect.width, rect.height))
    return boxes


def shortened_names(health):
    """{name: text shown} of the health list's names that show shortened (a name cell tells,
    as its accessible description, the text it shows when that is shortened)."""
    table = health._table()
    return {cell(health, row, 0).name: cell(health, row, 0).description
            for row in range(table.get_n_rows()) if cell(health, row, 0).description}


def unreadable_rows(health, names=True):
    """The health list's rows an operator cannot read whole, each with what is wrong: a name
    cell not within the list (names=False: not looked at), a bar with less than 70 px of it
    in the list. Empty when every row reads."""
    lx, ly, lw, lh = health.extents
    out = []
    for row in range(health._table().get_n_rows()):
        name = cell(health, row, 0)
        x, y, w, h = name.extents
        if names and not (w > 0 and h > 0 and lx <= x and ly <= y and x + w <= lx + lw and y + h <= ly + lh):
            out.append("the name %r %r not within the list %r" % (name.name, (x, y, w, h), (lx, ly, lw, lh)))
        bx, by, bw, bh = cell(health, row, 1).extents
        visible = min(bx + bw, lx + lw) - max(bx, lx)
        if visible < 70:
            out.append("the bar of %r: %d px of it in the list" % (name.name, visible))
    return out


def _inside(box, area):
    x, y, w, h = box
    ax, ay, aw, ah = area
    return w > 0 and h > 0 and ax <= x and ay <= y and x + w <= ax + aw and y + h <= ay + ah


def _overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def crowded_run_page(p, grid, health):
    """What stands beside the health list outside the run page, over another control or (a
    column title) outside the grid, each with its area: the buttons, the lamps' labels, the
    gauge and its label, the list and the grid. Empty when everything keeps its room."""
    window = p.main.extents
    strip = p.main.find(name="Cameras").extents
    page = (window[0], window[1], strip[0] - window[0], window[3])
    label = [n for n in p.main.find_all(role="label", name="Health")][0].extents
    controls = {"list": health.extents, "gauge": p.main.find(name="Health Gauge").extents, "label": label,
                "grid": grid.extents}
    for button in ("Print", "Clear All", "Clear Selected"):
        controls[button] = p.main.find(role="push button", name=button).extents
    for lamp in ("Logging Active", "Data-File Present"):
        controls[lamp] = p.main.find(role="label", name=lamp).extents
    out = ["%s %r outside the run page %r" % (what, box, page) for what, box in controls.items()
           if not _inside(box, page)]
    names = sorted(controls)
    out += ["%s %r over %s %r" % (a, controls[a], b, controls[b])
            for i, a in enumerate(names) for b in names[i + 1:] if _overlap(controls[a], controls[b])]
    out += ["the grid's column %r %r outside the grid %r" % (title, box, grid.extents)
            for title, box in zip(grid.headers(), header_boxes(grid))
            if not (box[2] >= 30 and _inside(box, grid.extents))]
    return out


def check_health_column(p, grid, health, wanted):
    """Waits until the health list has the rows named in wanted and shows every name whole
    within it beside a readable bar, and everything beside the list keeps its room (the
    list and the run page take their widths in the program's own time)."""
    health.wait(lambda n: set(wanted) <= {c.name for c in n.find_all(role="table cell")},
                "%r in the health list" % sorted(wanted))
    health.wait(lambda n: not shortened_names(n), lambda: "every name shown whole (shortened: %r)" % shortened_names(health))
    health.wait(lambda n: not unreadable_rows(n),
                lambda: "every name within the list beside a readable bar: %s" % "; ".join(unreadable_rows(health)))
    p.wait(lambda: not crowded_run_page(p, grid, health),
           lambda: "everything beside the list in its room: %s" % "; ".join(crowded_run_page(p, grid, health)))


def first_column(grid):
    return [row[0] for row in grid.rows()]


def cell_colour(p, grid, row, column):
    """The colour that covers most of the cell on the screen (its ground, not its text)."""
    from PIL import ImageGrab
    import zvscenario
    x, y, w, h = cell(grid, row, column).area()
    check(w > 4 and h > 4, "cell %d,%d has no room on the screen: %r" % (row, column, (x, y, w, h)))
    shot = ImageGrab.grab(xdisplay=zvscenario._session.display).convert("RGB")
    area = shot.crop((x + 2, y + 2, x + w - 2, y + h - 2))
    colours = area.getcolors(maxcolors=1 << 16) or []
    return max(colours)[1] if colours else None


def health(p, line):
    """The health figure of the run log's last piece line."""
    last = None
    for entry in line.pieces_logged(p):
        match = re.search(r"\tHealth=(\d+)\t", entry)
        if match:
            last = int(match.group(1))
    return last
