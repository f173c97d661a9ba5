#!/usr/bin/env python3
"""A demonstration line: the program on a simulated line that runs by itself.

    demo_line.py [--folder DIR] [--rate PIECES_PER_SECOND] [--controller ADDRESS]
                 [--printer ADDRESS] [--build DIR]

Sets up a program folder (build/demo unless --folder names another; made on the first run
from the files in tests/demo/line and kept after): the line's Settings.ini and IoSetup.ini,
the job demo.cjb and its data file demo.csv of 4000 mailing records. Starts the simulated
peers of build/tests (an I/O controller, an inkjet printer, a USB camera), an external code
reader on a pseudo-terminal (the folder's "reader" links to it) and build/zentrova on the
job, and then works the line as a machine does, a piece at a time at the rate given:

  slot 1  the piece enters on the shift sensor; the reader reads its key
  slot 2  the controller triggers the camera, whose picture shows the piece's printed
          Data Matrix; the job's "Code" tool reads it and its read is the record key
  slot 3  the printer prints the piece's record (and acknowledges it)
  slot 4  the diverter takes the pieces that failed
  slot 5  done: the piece is logged (demo.log, and demo.oks when it was good)
  slot 6  the piece leaves the line

Piece n shows the key of record n (the records repeat after the last one). Some codes are
deliberately bad, so that the operator sees pieces fail and diverted: the code of every
piece whose number ends in 5 in every 20 (5, 25, 45, ...) is damaged, and the code of
every 30th piece from the 17th (17, 47, ...) is missing.

Each step waits until the program has handled the one before (the program's debug trace,
trace.txt in the folder, tells), so a busy machine slows the line down but never muddles
it. Standard output gets one line per piece ("piece N KEY good|damaged|missing").

Closing the program's window, Ctrl+C or SIGTERM ends the program and every peer: the
program is closed as its user closes it, then the peers are stopped. Every process the
demo starts also ends when the demo itself is killed (each gets SIGTERM when its parent
goes), so a second run always starts on a clean line.

Addresses are loopback addresses (ZV_NETWORK=loopback); the defaults, 127.0.49.1 for the
controller and 127.0.49.2 for the printer, stay within the demo's own block."""

import argparse
import ctypes
import fcntl
import os
import re
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.dirname(os.path.dirname(HERE))
TEMPLATES = os.path.join(HERE, "line")

RECORDS = 4000
CONTROLLER_PORT = 10001
PRINTER_PORT = 7349
CAMERA_SERIAL = 4901
CAMERA_TRIGGER_ID = 30   # [Camera 2] Trigger Id of Settings.ini
TICK_STEP = 100          # controller ticks between camera triggers (the camera's stamp)
SHIFT, PRINT, DIVERT, DONE, REMOVE = 1, 12, 14, 15, 16
# An input no slot uses: once the program has traced its event, it has handled every
# event the controller sent before it.
BARRIER = 99
STEP_LIMIT = 60.0        # seconds a step may take before the demo says it waits


class DemoError(Exception):
    """The demo cannot go on (a peer or the program could not start)."""


class Stop(Exception):
    """A signal asked the demo to end."""


def log(text):
    sys.stdout.write("demo: %s\n" % text)
    sys.stdout.flush()


# --- The line's data -----------------------------------------------------------------------

FIRST = ["Ann", "Ben", "Clara", "David", "Eva", "Frank", "Grace", "Henry", "Iris", "Jonas", "Karen", "Leo",
         "Maria", "Nils", "Olga", "Paul", "Rosa", "Simon", "Tina", "Victor"]
LAST = ["Archer", "Baker", "Carter", "Dawson", "Ellis", "Fisher", "Garner", "Hughes", "Irving", "Jensen",
        "Keller", "Lambert", "Mason", "Norris", "Owens", "Porter", "Quinn", "Reed", "Sutton", "Turner", "Walsh"]
STREETS = ["Mill Lane", "Station Road", "Church Street", "Park Avenue", "High Street", "Orchard Way",
           "River View", "Bridge Street", "Meadow Close", "North Road", "Elm Grove"]
TOWNS = [("Ashford", "AF"), ("Brookfield", "BF"), ("Cliffton", "CL"), ("Dunmore", "DM"), ("Eastwick", "EW"),
         ("Fairhaven", "FH"), ("Glenwood", "GW"), ("Hillcrest", "HC"), ("Kingsbury", "KB")]


def record_key(n):
    """The key of record n (1-based): K00001, K00002, ..."""
    return "K%05d" % n


def data_file():
    """The csv data file: a heading and RECORDS mailing records, the key in field 1."""
    lines = ["Key,Name,Street,Town,Postcode"]
    for n in range(1, RECORDS + 1):
        name = "%s %s" % (FIRST[n % len(FIRST)], LAST[(n * 7) % len(LAST)])
        street = "%d %s" % (1 + (n * 13) % 180, STREETS[(n * 3) % len(STREETS)])
        town, code = TOWNS[(n * 5) % len(TOWNS)]
        lines.append("%s,%s,%s,%s,%s%d %dXY" % (record_key(n), name, street, town, code, 1 + n % 9, n % 10))
    return "\r\n".join(lines) + "\r\n"


def piece_kind(n):
    """What is printed on piece n: a good code, a damaged one or none."""
    if n % 20 == 5:
        return "damaged"
    if n % 30 == 17:
        return "missing"
    return "good"


def blank_picture():
    """A 640 x 480 picture of bare paper (binary PGM): the camera's view of a piece with no
    code."""
    return b"P5\n640 480\n255\n" + bytes([210]) * (640 * 480)


def set_up_folder(folder, controller, printer):
    """Writes the line's files that the folder lacks (the files it has are kept)."""
    os.makedirs(folder, exist_ok=True)
    values = {"@DIR@": folder, "@CONTROLLER@": controller, "@PRINTER@": printer,
              "@PRINTER_PORT@": str(PRINTER_PORT), "@CAMERA_SERIAL@": str(CAMERA_SERIAL)}
    made = []
    for name in sorted(os.listdir(TEMPLATES)):
        target = os.path.join(folder, name)
        if os.path.exists(target):
            continue
        with open(os.path.join(TEMPLATES, name), encoding="utf-8") as f:
            text = f.read()
        for key, value in values.items():
            text = text.replace(key, value)
        with open(target, "w", encoding="utf-8", newline="\r\n") as f:
            f.write(text)
        made.append(name)
    if not os.path.exists(os.path.join(folder, "demo.csv")):
        with open(os.path.join(folder, "demo.csv"), "w", encoding="utf-8", newline="") as f:
            f.write(data_file())
        made.append("demo.csv")
    usb = os.path.join(folder, "usb")
    os.makedirs(usb, exist_ok=True)
    with open(os.path.join(usb, "blank.pgm"), "wb") as f:
        f.write(blank_picture())
    if made:
        log("made %s in %s" % (", ".join(made), folder))


# --- Processes -----------------------------------------------------------------------------

def _own_group_dying_with_parent(parent):
    """For each child: a process group of its own (the terminal's Ctrl+C reaches the demo
    alone, which then ends the program before the peers), and SIGTERM when the demo goes,
    however it goes."""
    os.setpgid(0, 0)
    try:
        ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except OSError:
        pass
    if os.getppid() != parent:  # the demo went before the request took
        os._exit(1)


def _nonblocking(fd):
    fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)


class Peer:
    """A simulated peer program of build/tests, driven through its standard input; its
    standard output is kept (the last lines) and copied to peer-<name>.out."""

    def __init__(self, build, name, args, folder):
        self.name = name
        exe = os.path.join(build, "tests", name)
        if not os.access(exe, os.X_OK):
            raise DemoError("no %s (build it: cmake --build build --target %s)" % (exe, name))
        self.out = open(os.path.join(folder, "peer-%s.out" % name), "wb")
        env = dict(os.environ, ZV_NETWORK="loopback", QT_QPA_PLATFORM="offscreen")
        self.process = subprocess.Popen([exe] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, env=env,
                                        preexec_fn=lambda parent=os.getpid(): _own_group_dying_with_parent(parent))
        _nonblocking(self.process.stdout.fileno())
        self.lines = []
        self.count = 0
        self._rest = b""

    def pump(self):
        """Takes what the peer printed since the last look."""
        try:
            data = os.read(self.process.stdout.fileno(), 65536)
        except BlockingIOError:
            return
        except OSError:
            data = b""
        if not data:
            return
        self.out.write(data)
        self.out.flush()
        data = self._rest + data
        *complete, self._rest = data.split(b"\n")
        for line in complete:
            self.lines.append(line.decode(errors="replace"))
            self.count += 1
        del self.lines[:-200]

    def since(self, mark):
        """The lines printed after the mark (a count of lines printed)."""
        new = self.count - mark
        return self.lines[-new:] if new > 0 else []

    def send(self, line):
        try:
            self.process.stdin.write((line + "\n").encode())
            self.process.stdin.flush()
        except (BrokenPipeError, ValueError):
            raise DemoError("%s ended (status %s)" % (self.name, self.process.poll()))

    def running(self):
        return self.process.poll() is None

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout):
            try:
                stream.close()
            except OSError:
                pass
        self.out.close()


class Trace:
    """Follows the program's debug trace and counts the lines that tell what it handled."""

    MARKS = {
        "entered": "New Piece inserted in slot 1",
        "reader read": "Processing Cam1 read",
        "triggered": "Cam2 Triggered at",
        "camera read": "Processing Cam2 read",
        "barrier": "(id %d) Triggered" % BARRIER,
        "sent to printer": "SENT TO PRINTER",
        "printer ack": "PrintAck rcvd",
        "printer acked": "Printer Ack'd",
        "power-up": "Handle Ctrlr 0 PowerUp",
        "camera connected": "### CAM2 Connected.",
        "cleared": "Clearing camReadQ",
        "printing": "PrintStatus Msg: 1",
    }

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.rest = b""
        self.counts = dict.fromkeys(self.MARKS, 0)
        self.last = dict.fromkeys(self.MARKS, 0)  # the number of the mark's last line
        self.line_number = 0

    def poll(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return
        self.offset += len(data)
        data = self.rest + data
        *complete, self.rest = data.split(b"\n")
        for raw in complete:
            line = raw.decode(errors="replace")
            self.line_number += 1
            for key, text in self.MARKS.items():
                if text in line:
                    self.counts[key] += 1
                    self.last[key] = self.line_number

    def __getitem__(self, key):
        return self.counts[key]

    def line_set_up(self):
        """Whether the line is set up: the controller's power-up and the camera's connection
        were each followed by a clear of the line (a piece entered before would be lost),
        and the printer has reported that it prints."""
        return (self.counts["power-up"] and self.counts["camera connected"] and self.counts["printing"] and
                self.last["cleared"] > max(self.last["power-up"], self.last["camera connected"]))


class DemoLine:
    def __init__(self, options):
        self.folder = os.path.abspath(options.folder)
        self.build = os.path.abspath(options.build)
        self.period = 1.0 / options.rate
        self.controller_address = options.controller
        self.printer_address = options.printer
        self.peers = []
        self.program = None
        self.master = self.slave = None
        self.trace = Trace(os.path.join(self.folder, "trace.txt"))
        self.triggers = 0
        self.camera_sequence_known = False

    # Starting.
    def start(self):
        set_up_folder(self.folder, self.controller_address, self.printer_address)
        # This run's trace on its own (it would only grow from run to run).
        for name in ("trace.txt",):
            try:
                os.remove(os.path.join(self.folder, name))
            except FileNotFoundError:
                pass
        # The reader: a pseudo-terminal whose other end the job names through the link.
        self.master, self.slave = os.openpty()
        _nonblocking(self.master)
        link = os.path.join(self.folder, "reader")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(os.ttyname(self.slave), link)
        usb = os.path.join(self.folder, "usb")
        for name in os.listdir(usb):  # a camera socket left by a killed run
            if name.endswith(".usbcam"):
                os.remove(os.path.join(usb, name))
        self.controller = self._peer("sim_controller", [self.controller_address, str(CONTROLLER_PORT)])
        self.printer = self._peer("sim_printer", [self.printer_address, str(PRINTER_PORT)])
        self.camera = self._peer("sim_usb_camera", [usb, "--name", "demo", "--serial", str(CAMERA_SERIAL)])
        self._start_program(usb)

    def _peer(self, name, args):
        peer = Peer(self.build, name, args, self.folder)
        self.peers.append(peer)
        log("%s (pid %d) %s" % (name, peer.process.pid, " ".join(args)))
        self._wait(lambda: peer.count > 0 or not peer.running(), "%s to start" % name, program=False)
        if not peer.running():
            peer.pump()
            raise DemoError("%s could not start: %s (is a demo line already running?)"
                            % (name, " ".join(peer.lines) or "status %s" % peer.process.returncode))
        return peer

    def _start_program(self, usb):
        exe = os.path.join(self.build, "zentrova")
        if not os.access(exe, os.X_OK):
            raise DemoError("no %s (build it: cmake --build build --target zentrova)" % exe)
        env = dict(os.environ, ZV_NETWORK="loopback", ZV_PROGRAM_DIR=self.folder, ZV_USB_SIM=usb)
        self.program_output = open(os.path.join(self.folder, "zentrova.out"), "wb")
        self.program = subprocess.Popen([exe, os.path.join(self.folder, "demo.cjb")], cwd=self.folder, env=env,
                                        stdin=subprocess.DEVNULL, stdout=self.program_output,
                                        stderr=subprocess.STDOUT,
                                        preexec_fn=lambda parent=os.getpid(): _own_group_dying_with_parent(parent))
        log("zentrova (pid %d) %s" % (self.program.pid, os.path.join(self.folder, "demo.cjb")))
        if self._wait(self.trace.line_set_up, "the program to set the line up"):
            log("the line runs: %.3g pieces a second; close the window or press Ctrl+C to stop" % (1 / self.period))

    # Waiting.
    def pump(self):
        for peer in self.peers:
            peer.pump()
        try:
            while os.read(self.master, 4096):  # what the program sends the reader
                pass
        except (BlockingIOError, OSError, TypeError):
            pass
        self.trace.poll()

    def program_running(self):
        return self.program is not None and self.program.poll() is None

    def _wait(self, condition, what, program=True):
        """Waits until condition() holds; false when the program ended first. A step that
        takes long is told once (an operator's dialog may hold the line)."""
        told = False
        start = time.monotonic()
        while True:
            self.pump()
            if condition():
                return True
            if program and not self.program_running():
                return False
            for peer in self.peers:
                if not peer.running():
                    raise DemoError("%s ended (status %s)" % (peer.name, peer.process.returncode))
            if not told and time.monotonic() - start > STEP_LIMIT:
                log("still waiting for %s" % what)
                told = True
            time.sleep(0.01)

    def _count_up(self, key, action, what):
        before = self.trace[key]
        action()
        return self._wait(lambda: self.trace[key] > before, what)

    def sensors(self, *ids):
        """Sensor events from the controller, waited for until the program handled them."""
        def send():
            for n in ids + (BARRIER,):
                self.controller.send("sensor %d" % n)
        return self._count_up("barrier", send, "sensors %s to be handled" % ", ".join(map(str, ids)))

    def fire_camera(self, command):
        """Triggers the camera with its picture; again while it is not yet armed."""
        while True:
            mark = self.camera.count
            self.camera.send(command)
            answers = []

            def answered():
                answers[:] = [l for l in self.camera.since(mark) if re.match(r"(fired|not armed|error)", l)]
                return bool(answers)
            if not self._wait(answered, "the camera's answer"):
                return False
            if answers[0].startswith("fired"):
                return True
            if answers[0].startswith("error"):
                raise DemoError("sim_usb_camera: %s" % answers[0])
            time.sleep(0.05)
            if not self.program_running():
                return False

    def camera_read(self, n):
        """The controller's trigger output fires for piece n, at the camera now, and the
        camera takes its picture of the piece's code."""
        self.triggers += 1
        count = self.triggers & 0xFFFF
        tick = (TICK_STEP * self.triggers) & 0xFFFF

        def trigger():
            self.controller.send("tick %d" % tick)
            self.controller.send("send 0x2008 1 %d %d" % (CAMERA_TRIGGER_ID, count))
        if not self._count_up("triggered", trigger, "the camera trigger to be taken"):
            return False
        kind = piece_kind(n)
        key = record_key((n - 1) % RECORDS + 1)
        command = {"good": "trigger %d %s", "damaged": "damaged %d %s", "missing": "trigger %d"}[kind]
        command = command % ((TICK_STEP, key) if kind != "missing" else (TICK_STEP,))
        return self._count_up("camera read", lambda: self.fire_camera(command), "the camera's read")

    def printer_caught_up(self):
        return self.trace["printer ack"] + self.trace["printer acked"] >= self.trace["sent to printer"]

    def cycle(self, n):
        """One machine cycle: piece n enters and is read, piece n - 1 is at the camera, the
        printer prints, the diverter diverts, the piece at slot 5 is done and the one at
        slot 6 leaves."""
        key = record_key((n - 1) % RECORDS + 1)
        steps = [
            lambda: self._count_up("entered", lambda: self.controller.send("sensor %d" % SHIFT),
                                   "piece %d to enter" % n),
            lambda: self._count_up("reader read", lambda: os.write(self.master, (key + "\r\n").encode()),
                                   "the reader's read of piece %d" % n),
            lambda: n == 1 or self.camera_read(n - 1),
            lambda: self.sensors(PRINT),
            lambda: self._wait(self.printer_caught_up, "the printer's acknowledgements"),
            lambda: self.sensors(DIVERT, DONE, REMOVE),
        ]
        for step in steps:
            if not step():
                return False
        log("piece %d %s %s" % (n, key, piece_kind(n)))
        return True

    def run(self):
        n = 0
        next_start = time.monotonic()
        while self.program_running():
            now = time.monotonic()
            if now < next_start:
                self.pump()
                time.sleep(min(0.02, next_start - now))
                continue
            n += 1
            if not self.cycle(n):
                break
            # A steady rate: a late cycle does not make the next ones hurry.
            next_start = max(next_start + self.period, time.monotonic() - self.period)
        return self.program.wait()

    # Ending.
    def stop(self):
        """The program first, closed as its user closes it (SIGTERM), then the peers."""
        if self.program is not None and self.program.poll() is None:
            self.program.send_signal(signal.SIGTERM)
            try:
                self.program.wait(60)
            except subprocess.TimeoutExpired:
                log("zentrova did not end: killed")
                self.program.kill()
                self.program.wait()
        for peer in reversed(self.peers):
            peer.stop()
        for fd in (self.master, self.slave):
            if fd is not None:
                os.close(fd)
        self.master = self.slave = None
        link = os.path.join(self.folder, "reader")
        if os.path.islink(link):
            os.remove(link)


def _on_signal(number, frame):
    raise Stop(signal.Signals(number).name)


def main():
    parser = argparse.ArgumentParser(description="Runs Zentrova on a simulated demonstration line.")
    parser.add_argument("--folder", default=os.path.join(SOURCE_ROOT, "build", "demo"),
                        help="the program folder (made on the first run, kept after)")
    parser.add_argument("--rate", type=float, default=3.0, help="pieces a second (default 3)")
    parser.add_argument("--controller", default="127.0.49.1", help="the controller's loopback address")
    parser.add_argument("--printer", default="127.0.49.2", help="the printer's loopback address")
    parser.add_argument("--build", default=os.environ.get("ZV_BUILD_DIR") or os.path.join(SOURCE_ROOT, "build"),
                        help="the build folder with zentrova and tests/sim_*")
    options = parser.parse_args()
    if not 0 < options.rate <= 50:
        parser.error("--rate must be more than 0 and at most 50")
    for address in (options.controller, options.printer):
        if not address.startswith("127."):
            parser.error("%s is not a loopback address" % address)
    os.environ["ZV_NETWORK"] = "loopback"

    signal.signal(signal.SIGINT, _on_signal)
    signal.signal(signal.SIGTERM, _on_signal)
    signal.signal(signal.SIGHUP, _on_signal)
    line = DemoLine(options)
    status = 0
    try:
        line.start()
        status = line.run()
        log("zentrova ended (status %s)" % status)
    except Stop as stop:
        log("%s: stopping the line" % stop)
    except DemoError as error:
        log(str(error))
        status = 1
    finally:
        # A second signal while the line stops does not cut the stop short.
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(number, signal.SIG_IGN)
        line.stop()
        if line.program is not None and line.program.returncode not in (0, None):
            status = status or 1
            path = os.path.join(line.folder, "zentrova.out")
            with open(path, "rb") as f:
                tail = f.read()[-3000:].decode(errors="replace")
            log("zentrova's output (%s):\n%s" % (path, tail))
        log("stopped")
    # A program ended by a signal: the shell's status for it.
    return 128 - status if status < 0 else status


if __name__ == "__main__":
    sys.exit(main())
