#!/usr/bin/python3
# The demonstration line that scripts/run starts without arguments: tests/demo/demo_line.py
# makes the program folder, starts the simulated controller, printer and USB camera, the
# reader's pseudo-terminal and the program, and works the line at its steady rate. Once 30
# pieces have passed, the run screen shows read pieces with their records, the run log has
# every piece (the good ones OK, the ones with a damaged or missing code diverted as
# misread), the success log and the printer have each good piece's record once, and no
# E-stop stopped the line. Ctrl+C (SIGINT to the demo's process group, as a terminal sends
# it) ends the program and every peer. A second run on the kept folder starts cleanly; killing
# the demo ends its program and peers too (they get SIGTERM when it goes); and in a third
# run closing the program (File > Exit) ends the demo and its peers.
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from zvscenario import Program, ScenarioError, SOURCE_ROOT, BUILD_DIR, check, _log

DRIVER = os.path.join(SOURCE_ROOT, "tests", "demo", "demo_line.py")
CONTROLLER, PRINTER = "127.0.49.11", "127.0.49.12"
PIECES = 30
# Generous: a loaded machine slows the line down (each step waits for the program).
LINE_LIMIT = 300


def alive(pid):
    """Whether the process runs (a zombie has ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return False


def group_members(groups):
    """Processes now in any of the process groups."""
    out = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (FileNotFoundError, ProcessLookupError):
            continue
        if fields[0] != "Z" and int(fields[2]) in groups:
            out.append(int(entry))
    return out


class StartedProgram:
    """The program the demo started, seen from here (it is the demo's child, not ours)."""

    def __init__(self, pid):
        self.pid = pid

    def poll(self):
        return None if alive(self.pid) else 0

    @property
    def returncode(self):
        return self.poll()

    def wait(self, timeout=None):
        deadline = time.monotonic() + (timeout or 60)
        while alive(self.pid):
            if time.monotonic() > deadline:
                raise subprocess.TimeoutExpired("zentrova", timeout)
            time.sleep(0.05)
        return 0

    def send_signal(self, number):
        os.kill(self.pid, number)


class Demo(Program):
    """The demo on a program folder of this scenario: entry starts it as scripts/run does
    and returns once the program's main window shows on the accessibility bus."""

    def __init__(self, scratch=None):
        super().__init__(defaults=False)
        self.given_scratch = scratch
        self.driver = None

    def __enter__(self):
        self.scratch = self.given_scratch or tempfile.mkdtemp(prefix="zv-%s-" % "test_demo_line")
        self.folder = os.path.join(self.scratch, "demo")
        self.home = os.path.join(self.scratch, "home")
        for path in (self.home, os.path.join(self.scratch, "tmp"), os.path.join(self.scratch, "runtime")):
            os.makedirs(path, mode=0o700, exist_ok=True)
        self.output = os.path.join(self.scratch, "demo-%d.out" % len([n for n in os.listdir(self.scratch)
                                                                        if n.startswith("demo-")]))
        env = self.environment()
        env.pop("ZV_PROGRAM_DIR")  # the demo names its folder itself
        with open(self.output, "wb") as out:
            # A session of its own: SIGINT to its group is a terminal's Ctrl+C.
            self.driver = subprocess.Popen([sys.executable, DRIVER, "--folder", self.folder, "--controller", CONTROLLER,
                                            "--printer", PRINTER, "--build", BUILD_DIR],
                                           stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT, env=env,
                                           start_new_session=True)
        _log("demo %d on %s" % (self.driver.pid, self.folder))
        try:
            pid = int(self._wait_output(r"^demo: zentrova \(pid (\d+)\)", "the demo to start the program").group(1))
            self.process = StartedProgram(pid)
            self._main = self.window(role="frame")
            self._main.activate(or_dialog=True, unless_modal=True)
        except BaseException:
            self._diagnose()
            self._teardown()
            raise
        return self

    def lines(self):
        with open(self.output, "rb") as f:
            return f.read().decode(errors="replace").splitlines()

    def _wait_output(self, pattern, what, timeout=None):
        def look():
            for line in self.lines():
                match = re.search(pattern, line)
                if match:
                    return match
            check(self.driver.poll() is None, "the demo ended (%s):\n%s" % (self.driver.returncode,
                                                                           "\n".join(self.lines())))
            return None
        from zvscenario import _wait
        return _wait(look, what, timeout)

    def started(self):
        """The processes the demo said it started: name -> pid."""
        out = {}
        for line in self.lines():
            match = re.match(r"^demo: (\S+) \(pid (\d+)\)", line)
            if match:
                out[match.group(1)] = int(match.group(2))
        return out

    def pieces(self):
        """The pieces the line has worked, in order: (number, key, kind)."""
        return [(int(m.group(1)), m.group(2), m.group(3)) for m in
                (re.match(r"^demo: piece (\d+) (K\d{5}) (good|damaged|missing)$", l) for l in self.lines()) if m]

    def log_lines(self, name, marker=None):
        if not self.exists_file(name):
            return []
        lines = self.read(name).splitlines()
        return [l for l in lines if marker is None or marker in l]

    def driver_ended(self, timeout=120):
        try:
            return self.driver.wait(timeout)
        except subprocess.TimeoutExpired:
            raise ScenarioError("the demo did not end within %d s:\n%s" % (timeout, "\n".join(self.lines()[-20:])))

    def __exit__(self, kind, value, tb):
        if kind is not None:
            sys.stderr.write("----- the demo's output -----\n%s\n" % "\n".join(self.lines()))
            self._diagnose()
        self._teardown()
        return False

    def _teardown(self):
        if self.driver and self.driver.poll() is None:
            os.killpg(self.driver.pid, signal.SIGTERM)
            try:
                self.driver.wait(120)
            except subprocess.TimeoutExpired:
                self.driver.kill()
                self.driver.wait()


def check_all_ended(demo):
    """Every process the demo started has ended, and nothing is left in their groups."""
    started = demo.started()
    check(set(started) == {"sim_controller", "sim_printer", "sim_usb_camera", "zentrova"},
          "the demo's processes: %r" % started)
    pids = set(started.values()) | {demo.driver.pid}
    deadline = time.monotonic() + 30
    while (any(alive(p) for p in pids) or group_members(pids)) and time.monotonic() < deadline:
        time.sleep(0.1)
    left = [p for p in pids if alive(p)] + group_members(pids)
    check(not left, "processes left behind: %r" % left)


scratch = tempfile.mkdtemp(prefix="zv-test_demo_line-")
demo = Demo(scratch)
with demo as p:
    grid = p.main.find(role="table", name="Slots")
    p.wait(lambda: len(demo.log_lines("demo.log", "\tPIECE ")) >= PIECES, "%d pieces in the run log" % PIECES,
           timeout=LINE_LIMIT)

    # The run screen: read pieces with their records' columns move through the grid.
    check([h.strip() for h in grid.headers()] == ["0:Reader", "1:Code*", "Name", "Street", "Town", "Postcode"],
          "the columns: %r" % grid.headers())
    grid.wait(lambda g: sum(bool(re.match(r"K\d{5}$", row[1])) and row[2] not in ("", "-") for row in g.rows()) >= 2,
              "read pieces with their records in the grid")
    # A diverted piece that owes nothing leaves with the line: no row stays behind the
    # slots' (the zombie list shows there).
    grid.wait(lambda g: g.row_count() == 6, lambda: "one row per slot: %r" % [row[:2] for row in grid.rows()])
    # The picture: good pieces with their records and one whose code could not be read.
    # A misread piece stays in the grid for three machine cycles, about a second, and on a
    # busy machine reading the grid over the bus and taking the picture take longer than
    # that. So the demo is held (SIGSTOP) while the grid is read and the picture taken: the
    # line then stands still, as an inserter that is stopped, and between two looks it moves
    # on by less than a cycle, so no misread piece passes unseen. The piece is in the picture
    # when the grid showed it both before and after the picture was taken.
    def unreadable():
        rows = [[grid.cell(r, 0), grid.cell(r, 1)] for r in range(grid.row_count())]
        misread = [row[0] for row in rows if row[1] == "MISREAD"]
        return misread if len(misread) == 1 and sum(bool(re.match(r"K\d{5}$", row[1])) for row in rows) >= 3 else None

    def picture():
        os.kill(demo.driver.pid, signal.SIGSTOP)
        try:
            before = unreadable()
            if not before:
                return False
            p.screenshot("demo-line", p.main)
            return unreadable() == before
        finally:
            os.kill(demo.driver.pid, signal.SIGCONT)
    p.wait(picture, "a picture of a piece with an unreadable code among read ones", timeout=LINE_LIMIT)

    # Ctrl+C in the terminal.
    os.killpg(demo.driver.pid, signal.SIGINT)
    check(demo.driver_ended() == 0, "the demo's status after Ctrl+C: %s\n%s" % (demo.driver.returncode,
                                                                               "\n".join(demo.lines()[-20:])))
    check_all_ended(demo)

    # What the line did: piece n is logged once it passed the done sensor (4 cycles after
    # it entered) or, failed, the diverter (3 cycles); the demo reports a piece when its
    # cycle is whole, so the cycle that Ctrl+C cut short may have logged one piece more.
    # Pieces on the line at the end are logged as cleared by the shut-down.
    pieces = demo.pieces()
    check([n for n, _, _ in pieces] == list(range(1, len(pieces) + 1)), "pieces in order: %r" % pieces[:5])
    check(len(pieces) >= PIECES, "%d pieces worked" % len(pieces))
    check(any(k == "damaged" for _, _, k in pieces) and any(k == "missing" for _, _, k in pieces),
          "damaged and missing codes among the pieces: %r" % pieces)
    run_log = [l.split("\t") for l in demo.log_lines("demo.log", "\tPIECE ")]
    good = [key for n, key, kind in pieces if kind == "good"]
    done = [key for n, key, kind in pieces if kind == "good" and n <= len(pieces) - 4]
    diverted = [n for n, key, kind in pieces if kind != "good" and n <= len(pieces) - 3]
    ok = [f[3] for f in run_log if f[5] == "PIECE OK"]
    check(ok[:len(done)] == done and len(ok) <= len(done) + 1 and ok == good[:len(ok)],
          "the good pieces logged OK in order: %r, expected %r" % (ok, done))
    misread = [f for f in run_log if f[5] == "PIECE FAIL" and "Diverter 1 Removed+Misread:Code" in f[6]]
    check(len(diverted) <= len(misread) <= len(diverted) + 1,
          "the %d unreadable codes diverted as misread: %r" % (len(diverted), misread))
    others = [f for f in run_log if f[5] == "PIECE FAIL" and f not in misread and f[7] != "Software Cleared"]
    check(not others, "no other piece failed: %r" % others)
    success = [l.split("\t")[2] for l in demo.log_lines("demo.oks") if l.strip()]
    check(success == ok, "the success log has the pieces logged OK: %r" % success)
    printed = [re.search(r"record tag \d+ (K\d{5})", l).group(1) for l in demo.log_lines("peer-sim_printer.out")
               if re.search(r"record tag \d+ (K\d{5})", l)]
    check(all(printed.count(key) == 1 for key in done), "each good piece's record printed once: %r" % printed)
    check(not any(key in printed for n, key, kind in pieces if kind != "good"), "no record printed for a bad code")
    trace = p.read("trace.txt")
    check("when not triggered" not in trace and "does not match expected" not in trace,
          "the camera's reads matched the controller's triggers")
    check(not os.path.lexists(p.path("reader")), "the reader's link gone with the demo")

# A second run on the kept folder: nothing made again, the line runs. The demo itself is
# killed (SIGKILL: no clean-up of its own): the program and the peers end all the same.
demo = Demo(scratch)
with demo as p:
    logged = len(demo.log_lines("demo.log", "\tPIECE "))
    p.wait(lambda: len(demo.pieces()) >= 6, "pieces to pass on the second run", timeout=LINE_LIMIT)
    check(not any(l.startswith("demo: made ") for l in demo.lines()), "the kept folder used as it is: %r" % demo.lines()[:3])
    p.wait(lambda: len(demo.log_lines("demo.log", "\tPIECE ")) > logged, "the second run's pieces logged")
    demo.driver.kill()
    demo.driver_ended()
    check_all_ended(demo)

# A third run starts cleanly after the killed one (its reader link and camera socket were
# left behind); closing the program (File > Exit) ends the demo and its peers.
demo = Demo(scratch)
with demo as p:
    p.wait(lambda: len(demo.pieces()) >= 3, "pieces to pass on the third run", timeout=LINE_LIMIT)
    p.menu("File", "Exit")
    check(demo.driver_ended() == 0, "the demo's status after File > Exit: %s" % demo.driver.returncode)
    check_all_ended(demo)
    check(any("zentrova ended (status 0)" in l for l in demo.lines()), "the program ended by itself: %r" % demo.lines()[-5:])

if os.environ.get("ZV_SCENARIO_KEEP"):
    _log("demo folder kept: %s" % scratch)
else:
    shutil.rmtree(scratch, ignore_errors=True)
