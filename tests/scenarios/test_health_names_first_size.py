#!/usr/bin/python3
# On a 1280 x 800 screen under a window manager, with the main window at its first size, the
# run screen's health list shows its categories' names whole ("LOGO1 Misread", "Sequence
# Error"...) beside readable bars after a misread piece, and what stands beside the list
# keeps its room: the buttons, the lamps' labels, the gauge and its label, and the grid with
# every column title inside it, nothing overlapping. (Each name cell tells, as its
# accessible description, the text it shows when that is shortened.)
import os

os.environ.setdefault("ZV_SCENARIO_WM", "openbox")
os.environ.setdefault("ZV_SCENARIO_SCREEN", "1280x800x24")

from readerline import reader_job  # noqa: E402
from runscreenline import DATA_FILE, RunScreenLine, header_boxes, shortened_names, unreadable_rows  # noqa: E402
from zvscenario import check  # noqa: E402

TOOL = "LOGO1"


def inside(box, area):
    x, y, w, h = box
    ax, ay, aw, ah = area
    return w > 0 and h > 0 and ax <= x and ay <= y and x + w <= ax + aw and y + h <= ay + ah


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


line = RunScreenLine("127.0.212.61", "127.0.212.62")
line.files["line.cjb"] = reader_job(line.reader, TOOL, 0, DATA_FILE)
with line.program() as p:
    check(not p.maximized(p.main), "the main window at its first size, not maximised")
    window = p.main.extents
    check(window[2] <= 1280 and window[3] <= 800, "the main window on the screen: %r" % (window,))
    grid = line.start(p)
    health = line.misread_logged(p)
    wanted = {TOOL + " Misread", "Removed", "Duplicate", "Invalid Record", "Sequence Error"}
    health.wait(lambda n: wanted <= {c.name for c in n.find_all(role="table cell")},
                "the tool's misreads and the line's categories in the health list")
    health.wait(lambda n: not shortened_names(n), lambda: "every name shown whole (shortened: %r)" % shortened_names(health))
    # The list takes the width its names need in its own time.
    health.wait(lambda n: not unreadable_rows(n),
                lambda: "every name within the list beside a readable bar: %s" % "; ".join(unreadable_rows(health)))

    # What stands beside the list keeps its room, once the run page's layout has settled.
    def crowded():
        """What stands outside the run page, over another control or (a column title)
        outside the grid, each with its area; empty when everything keeps its room."""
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
               if not inside(box, page)]
        names = sorted(controls)
        out += ["%s %r over %s %r" % (a, controls[a], b, controls[b])
                for i, a in enumerate(names) for b in names[i + 1:] if overlap(controls[a], controls[b])]
        out += ["the grid's column %r %r outside the grid %r" % (title, box, grid.extents)
                for title, box in zip(grid.headers(), header_boxes(grid))
                if not (box[2] >= 30 and inside(box, grid.extents))]
        return out
    p.wait(lambda: not crowded(), lambda: "everything beside the list in its room: %s" % "; ".join(crowded()))
    p.screenshot("health-names-1280x800")
