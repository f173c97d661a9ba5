#!/usr/bin/python3
"""The monkey run: random operator actions on the real program while a simulated line runs.

    scripts/monkey [--minutes N] [--seed S] [--build DIR] [--actions N] [--line-ms MS]

For N minutes (default 10) it picks random enabled controls and menu items through the
accessibility bus and clicks them, chooses them, presses keys or types random and hostile
text into them (long strings, markup, '<', '&', format specifiers, unicode, numbers out
of range), while a simulated line runs beside it: sim_controller sends a machine cycle of
sensor events and a camera trigger every MS milliseconds (default 1000), sim_usb_camera
takes a picture of a Data Matrix code (a record's key, an unknown code, a repeat, or blank
paper) for each trigger and sim_printer prints and acknowledges the records.

Every action is printed. The run stops at the first fault:
  crash      the program ended with another status than 0, or by a signal;
  hang       the program did not answer on the accessibility bus for 10 s
             (--hang-seconds); the stacks of its threads are printed;
  sanitizer  AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer reported on
             the program's standard error (also on the way out);
and prints the seed; `--seed S` replays the same sequence of actions as closely as the
program's timing allows (the line's events interleave with them as the machine schedules
them). The program folder, its logs and its standard error are kept under
<build>/monkey/seed-<S>/ for a fault. File > Exit (and whatever else ends the program
with status 0) is counted and the program started again on the same folder.

It runs the program of --build (default build-sanitize, configured with -DZV_SANITIZE=ON)
and keeps it inside its temporary program folder: in file dialogs it only types paths
inside that folder and confirms only such a path, never navigates out, and typed text
never names an absolute path or a parent folder; a request to open a URL or a file with
the desktop (xdg-open, a browser) is answered by a stand-in that only prints it.
"""

import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.dirname(os.path.dirname(HERE))


def _arguments():
    parser = argparse.ArgumentParser(description="Random operator actions on the program while a line runs.")
    parser.add_argument("--minutes", type=float, default=10.0, help="how long to run (default 10)")
    parser.add_argument("--seed", type=int, default=None, help="the seed to replay (default: a new one)")
    parser.add_argument("--build", default=os.path.join(SOURCE_ROOT, "build-sanitize"),
                        help="the build folder with zentrova and the simulated peers (default build-sanitize)")
    parser.add_argument("--actions", type=int, default=0, help="stop after this many actions (0: no limit)")
    parser.add_argument("--line-ms", type=int, default=1000, help="milliseconds between machine cycles")
    parser.add_argument("--hang-seconds", type=float, default=10.0, help="no answer for this long is a hang")
    parser.add_argument("--shots", action="store_true", help="a screenshot after every action")
    return parser.parse_args()


ARGS = _arguments()
if ARGS.seed is None:
    # Chosen once, before the harness runs the script again under its own session bus.
    ARGS.seed = int(os.environ.get("ZV_MONKEY_SEED") or random.SystemRandom().randrange(1, 2 ** 31))
    os.environ["ZV_MONKEY_SEED"] = str(ARGS.seed)
os.environ["ZV_BUILD_DIR"] = os.path.abspath(ARGS.build)
os.environ["ZV_ZENTROVA"] = os.path.join(os.path.abspath(ARGS.build), "zentrova")
os.environ["ZV_NETWORK"] = "loopback"
if ARGS.shots:
    os.environ["ZV_SCENARIO_SHOTS"] = "1"

import zvscenario  # noqa: E402  (starts the display and the buses)
from zvscenario import NoAnswer, Peer, Program, ScenarioError, tolerate  # noqa: E402
from gi.repository import Atspi, Gio, GLib  # noqa: E402

# A call the program does not answer within the hang limit fails (and is then a hang).
Atspi.set_timeout(int(ARGS.hang_seconds * 1000), int(zvscenario.TIMEOUT * 1000))
# The harness's waits for a control or a state (its limit for starting the program is
# kept for the starts); a wait that fails only ends the action.
START_TIMEOUT = max(zvscenario.TIMEOUT, 120)
ACTION_TIMEOUT = max(ARGS.hang_seconds * 1.5, 10)

START = time.monotonic()
OUT_LOCK = threading.Lock()


def say(text):
    with OUT_LOCK:
        sys.stdout.write("[%7.1fs] %s\n" % (time.monotonic() - START, text))
        sys.stdout.flush()


class Fault(Exception):
    """The program crashed, hung or a sanitizer reported."""

    def __init__(self, kind, detail):
        super().__init__("%s: %s" % (kind, detail))
        self.kind = kind
        self.detail = detail


# --- The line ------------------------------------------------------------------------------

KEYS = ["M%03d" % n for n in range(1, 41)]


def line_files(controller, printer, printer_port):
    """Settings.ini, IoSetup.ini, the job and its data file of a 6-slot line: the piece enters
    slot 1 on sensor 1, the USB camera (trigger id 30) reads it in slot 2, printer 401
    prints in slot 3 on sensor 12, diverter 1 diverts in slot 4 on sensor 14, done on 15,
    removed on 16."""
    settings = ("[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=%s\r\n"
                "[System]\r\nNum Slots=6\r\nAllow Print Pends=1\r\n"
                "[Debug]\r\nEnabled=1\r\nShow Timestamps=0\r\nDebug Filename=trace.txt\r\nDebug Folder=@DIR@/\r\n"
                "[Camera 1]\r\nTrigger Id=30\r\n" % controller)
    for n in range(1, 7):
        settings += "[Slot %d]\r\nShift Sensor=1\r\n" % n
        settings += {3: "Print Sensor=12\r\nPrinter Id=401\r\nSlot Name=Printer\r\n",
                     4: "Divert Sensor=14\r\nDiverter Id=1\r\nSlot Name=Diverter\r\n",
                     5: "Done Sensor=15\r\n", 6: "Remove Sensor=16\r\n"}.get(n, "")
    iosetup = ("[Printer 1]\r\nid=401\r\nIP Address=%s\r\nPort Number=%d\r\nRecord Mode=0\r\nMax Print Q Len=0\r\n"
               "[Diverter 1]\r\nid=1\r\ncontroller=1\r\noutput=2\r\nEstop limbos=0\r\n" % (printer, printer_port))
    job = ("[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=1\r\n"
           "[File]\r\nUsed=1\r\nFormat.FileType=CSV\r\nDataFile=@DIR@/line.csv\r\n"
           "[Camera.0]\r\nType=0\r\nNumber=1\r\nTrigger=1\r\nSlotNum=1\r\nSearchRectInTools=1\r\nSerial=2020\r\n"
           "Decode=1\r\nSaveImages=0\r\nNumTools=1\r\n"
           "[Camera.0.Tool.0]\r\nTool.Type=0\r\nTool.Name=Key\r\nTool.DecodeTimeout=500\r\n"
           "Tool.SearchRectActive=1\r\nTool.SearchRect=170,90,300,300\r\nDM.AutoLightDark=1\r\n"
           "[MasterTool]\r\nMasterToolName=Key\r\nKeyFieldNum=1\r\n")
    # Names and towns as a data file may hold them: markup, ampersands, accents, long text.
    odd = ["<b>Bold</b> & Co", "O'Brien \"Quote\"", "Ærøskøbing ñ 東京", "%s %n %1", "a" * 300, "<", "\t tab"]
    data = "Key,Name,Town\r\n"
    for i, key in enumerate(KEYS):
        name = odd[i % len(odd)] if i % 3 == 0 else "Name %d" % (i + 1)
        data += '%s,"%s",Town %d\r\n' % (key, name.replace('"', '""'), i + 1)
    return {"Settings.ini": settings, "IoSetup.ini": iosetup, "line.cjb": job, "line.csv": data.encode("utf-8")}


class Line(threading.Thread):
    """Machine cycles at a steady pace: a piece enters (sensor 1), the camera's trigger
    (the controller's trigger message, then the camera's picture of the code printed on
    the piece in its slot), the printer's, diverter's, done and remove sensors. The
    controller's tick advances one per message, six per cycle, which is the time the
    camera stamps on its picture."""

    def __init__(self, seed, controller, camera, period_ms):
        super().__init__(daemon=True)
        self.rng = random.Random(seed * 7919 + 1)
        self.controller = controller
        self.camera = camera
        self.period = period_ms / 1000.0
        self.cycles = 0
        self.halt = threading.Event()
        self.error = None

    def run(self):
        previous = None
        try:
            while not self.halt.wait(self.period):
                self.cycles += 1
                roll = self.rng.random()
                if roll < 0.7:
                    code = self.rng.choice(KEYS)
                elif roll < 0.8 and previous:
                    code = previous  # the same code on two pieces
                elif roll < 0.9:
                    code = "X%03d" % self.rng.randrange(1000)  # not in the data file
                else:
                    code = ""  # nothing printed
                previous = code or previous
                self.controller.send("sensor 1", quiet=True)
                self.controller.send("send 0x2008 1 30 %d" % (self.cycles & 0xFFFF), quiet=True)
                self.camera.send(("trigger 6 " + code).strip(), quiet=True)
                for sensor in (12, 14, 15, 16):
                    self.controller.send("sensor %d" % sensor, quiet=True)
                if self.cycles % 30 == 0:
                    say("line: %d cycles" % self.cycles)
        except (OSError, ValueError) as error:  # a peer's input closed: the run is ending
            self.error = error


# --- Hostile text ----------------------------------------------------------------------------

FIXED_TEXTS = [
    "", " ", "0", "-1", "1", "-0", "65535", "65536", "-32769", "2147483647", "2147483648", "-2147483649",
    "4294967296", "99999999999999999999999999", "1e308", "-1e308", "1e-320", "NaN", "inf", "-inf", "0x7fffffff",
    "1,5", "3.14159", "1.", ".5", "+", "-", "00000000012", "١٢٣", "½",
    "<", ">", "&", "<b>bold</b>", "<i>", "</table>", "<img src=x>", "<a href='x'>link</a>", "<br><br><hr>",
    "<script>alert(1)</script>", "&amp;&lt;&gt;&#0;&#xFFFF;", "<!--", "<![CDATA[", "<" * 200, "<b>" * 500,
    "<table><tr><td>" * 50, "<font size=99999 color=#zzzzzz>x</font>", "<p style='font-size:999999px'>x</p>",
    "%s%s%s%n%d", "%1%2%3", "{0}", "${HOME}", "$(echo)", "`echo`", "\\", "\\\\server\\share", "C:\\Images",
    "a,b,c", "\"quoted\"", "'", ";comment", "[Section]", "key=value", "a\r\n[General]\r\nSig=x", "=",
    "\t", "\r\n", "\n\n\n", "\x1b[31m", "\x7f", "\x01\x02\x03",
    "Ærøskøbing", "東京都", "😀🙃💥", "\u202eRTL override", "\u200b\u200b", "\ufeffBOM", "e\u0301\u0301\u0301",
    "Z̷͉̈a̴̟͋l̵̩̍g̶̣̈́o̴͉̎", "ǅ", "ß", "İ", "\u00a0", "\uffff", "\U0001F600" * 100,
    "M001", "M040", "X999", "*", "?", "COM1", "/dev/null", "NUL",
]


def hostile_text(rng, keyboard=False):
    """A text an operator should never break the program with."""
    kind = rng.random()
    if kind < 0.55:
        text = rng.choice(FIXED_TEXTS)
    elif kind < 0.7:
        text = "".join(rng.choice(FIXED_TEXTS[:40]) for _ in range(rng.randrange(2, 6)))
    elif kind < 0.85:
        length = rng.choice([255, 256, 1000, 4096, 65536]) if not keyboard else rng.choice([64, 128, 255])
        text = (rng.choice(["A", "9", "<", "é", "😀", "%s", "<b>x</b>"]) * length)[:length]
    else:
        alphabet = "abcXYZ0189 -_.,;:!?<>&'\"%$#@()[]{}|~^`+*=éß東😀\t"
        text = "".join(rng.choice(alphabet) for _ in range(rng.randrange(1, 80)))
    if keyboard:
        # The keyboard types what the display's keymap can be made to send.
        text = "".join(c for c in text if c.isprintable() and ord(c) < 0x10000)[:255]
    return safe_text(text)


def safe_text(text):
    """The text without anything that could name a place outside the program folder: no
    parent folder and no absolute path (a text typed into a folder's field must not send
    the program's files elsewhere)."""
    text = text.replace("..", "._.")
    while text[:1] in ("/", "\\", "~"):
        text = text[1:]
    return re.sub(r"^[A-Za-z]:", "", text)


# --- The program on the bus ------------------------------------------------------------------

CLICK_ROLES = {"push button", "toggle button", "check box", "radio button", "page tab", "list item", "menu item",
               "check menu item", "radio menu item", "combo box", "table cell", "tree item", "spin button",
               "slider", "icon", "table row", "tree table"}
EDIT_ROLES = {"text", "password text", "entry", "spin button", "combo box", "editbar", "paragraph", "document text"}
FILE_DIALOG_MARKS = {"Look in:", "File name:", "Files of type:", "Create New Folder", "Parent Directory",
                     "Detail View", "List View"}
FILE_DIALOG_SAFE_BUTTONS = {"Open", "Save", "Choose", "Cancel", "OK", "&Open", "&Save", "&Choose"}
KEYS_TO_PRESS = ["Escape", "Return", "Tab", "shift+Tab", "space", "Up", "Down", "Left", "Right", "Home", "End",
                 "PageUp", "PageDown", "BackSpace", "Delete", "Insert", "Menu", "F1", "F2", "F3", "F4", "F5", "F6",
                 "F7", "F8", "F9", "F10", "F11", "F12", "alt+f", "alt+c", "alt+r", "alt+v", "alt+h", "ctrl+n",
                 "ctrl+o", "ctrl+s", "ctrl+a", "ctrl+c", "ctrl+v", "ctrl+x", "ctrl+z", "ctrl+w", "ctrl+q",
                 "shift+F10", "ctrl+Tab", "alt+Down"]
MAX_CHILDREN = 12  # of a list or table, only the first ones are candidates
# Qt's warnings of a misuse (a connection to nothing, a painter on no device...): printed at
# the end, as what the program did wrong without crashing.
QT_WARNING = re.compile(r"^(QObject|QWidget|QLayout|QPainter|QPixmap|QImage|QTimer|QMetaObject|QAccessible|"
                        r"QSocketNotifier|QThread|QBasicTimer|QFont|QFile|QString|qt\.)[\w.:]*[: ]")
SANITIZER = re.compile(r"ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|WARNING: \w+Sanitizer|"
                       r"SUMMARY: \w+Sanitizer")


def _role(acc):
    return (acc.get_role_name() or "").replace("_", " ").lower()


def _states(acc):
    return acc.get_state_set()


def _has(states, state):
    return states.contains(state)


class Candidate:
    def __init__(self, node, role, name, window, path, editable):
        self.node = node
        self.role = role
        self.name = name
        self.window = window
        self.path = path
        self.editable = editable

    def key(self):
        return (self.window, self.path)

    def describe(self):
        name = self.name if len(self.name) <= 60 else self.name[:57] + "..."
        return "%s %r in %r" % (self.role, name, self.window)


class Watchdog(threading.Thread):
    """Asks the program on the accessibility bus every second whether it is there, on a
    connection of its own (so that a call of the monkey's stuck on the program does not
    hold it up). A program that has not answered for the hang limit is hung: the stacks of
    its threads are taken and it is killed, which ends whatever call still waits on it."""

    def __init__(self, limit):
        super().__init__(daemon=True)
        self.limit = limit
        self.lock = threading.Lock()
        self.target = None
        self.answered = time.monotonic()
        self.fault = None
        self.halt = threading.Event()
        self.bus = Gio.DBusConnection.new_for_address_sync(
            zvscenario._session.a11y_address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)

    def watch(self, program):
        """Watches the program's current run (after each start)."""
        acc = program.main.acc
        with self.lock:
            self.target = (program.process, acc.app.bus_name, acc.path)
            self.answered = time.monotonic()

    def run(self):
        while not self.halt.wait(1.0):
            with self.lock:
                target = self.target
            if target is None or self.fault:
                continue
            process, name, path = target
            if process.poll() is not None:
                continue
            try:
                self.bus.call_sync(name, path, "org.a11y.atspi.Accessible", "GetState", None, None,
                                   Gio.DBusCallFlags.NONE, int(self.limit * 1000), None)
                self.answered = time.monotonic()
            except GLib.Error as error:
                if not zvscenario.no_answer(error):
                    self.answered = time.monotonic()  # an answer, an error one
            silent = time.monotonic() - self.answered
            if silent >= self.limit and process.poll() is None:
                say("the program has not answered for %.0f s: its stacks, then SIGKILL" % silent)
                self.fault = stacks(process.pid)
                process.kill()


class Monkey:
    def __init__(self, program, rng, line, watchdog):
        self.p = program
        self.rng = rng
        self.line = line
        self.watchdog = watchdog
        self.actions = 0
        self.restarts = 0
        self.last_action = "start"
        self.stderr_seen = 0
        self.opened = 0
        self.box = None

    # Looking at the program.
    def scope(self):
        """The windows the operator can work in now: the topmost modal window if one shows
        (the others take no input while it does), else every shown window; (window, its
        name, whether it is modal) each."""
        modal = self.p.modal_window()
        if modal is not None:
            self.tell_box(modal)
            return [(modal, modal.name, True)]
        windows = []
        for w in self.p.app.children():
            try:
                if _has(_states(w._fresh()), Atspi.StateType.SHOWING):
                    windows.append((w, w.name, False))
            except GLib.Error as error:
                tolerate(error)
        return windows

    def tell_box(self, modal):
        """Prints what a message box says when it shows (what the program told the operator)."""
        try:
            if modal.role != "alert" or modal.acc == self.box:
                return
            self.box = modal.acc
            texts = [n.name for n in modal.find_all(role="label") if n.name]
            say("  box %r says: %s" % (modal.name, " | ".join(t.replace("\n", " ")[:200] for t in texts)))
        except GLib.Error as error:
            tolerate(error)
        except ScenarioError:
            pass  # the box went while it was read

    def candidates(self, windows):
        """The enabled, shown controls of the windows, in a steady order."""
        found = []
        for window, title, _ in windows:
            stack = [(window.acc, ())]
            while stack:
                acc, path = stack.pop()
                try:
                    acc.clear_cache()
                    count = acc.get_child_count()
                except GLib.Error as error:
                    tolerate(error)
                    continue
                children = []
                for i in range(min(count, MAX_CHILDREN)):
                    try:
                        child = acc.get_child_at_index(i)
                    except GLib.Error as error:
                        tolerate(error)
                        continue
                    if child is not None:
                        children.append((child, path + (i,)))
                for child, child_path in reversed(children):
                    try:
                        child.clear_cache()
                        states = _states(child)
                        if not _has(states, Atspi.StateType.SHOWING):
                            continue
                        role = _role(child)
                        if _has(states, Atspi.StateType.ENABLED) and role in CLICK_ROLES | EDIT_ROLES:
                            editable = _has(states, Atspi.StateType.EDITABLE) or child.get_value_iface() is not None
                            found.append(Candidate(zvscenario.Node(child, self.p), role, child.get_name() or "",
                                                   title, child_path, editable))
                        stack.append((child, child_path))
                    except GLib.Error as error:
                        tolerate(error)
        found.sort(key=Candidate.key)
        return found

    @staticmethod
    def is_file_dialog(window):
        try:
            return window.exists(name=lambda n: n in FILE_DIALOG_MARKS)
        except (GLib.Error, ScenarioError):
            return False

    # Health.
    def sanitizer_report(self):
        text = self.p.stderr
        match = SANITIZER.search(text)
        return text[match.start():] if match else None

    def check_health(self):
        """Raises Fault when the program crashed, hung or a sanitizer reported; restarts it
        when it ended cleanly by itself (File > Exit)."""
        if self.watchdog.fault:
            raise Fault("hang", "no answer on the accessibility bus for %.0f s after %s\n%s"
                        % (ARGS.hang_seconds, self.last_action, self.watchdog.fault))
        report = self.sanitizer_report()
        status = self.p.returncode
        if report:
            if status is None:
                try:
                    self.p.wait_exit(30)
                except ScenarioError:
                    pass
            raise Fault("sanitizer", report)
        if status is not None:
            if status != 0:
                raise Fault("crash", "the program ended with status %s" % status)
            self.restarts += 1
            say("the program ended by itself (status 0) after %s; restart %d" % (self.last_action, self.restarts))
            with waits(START_TIMEOUT):
                try:
                    self.p.restart()
                except ScenarioError as error:
                    # A window of its own over the main window's centre, a box shown at
                    # start: the monkey works on with what shows.
                    if self.p.returncode is not None or self.p.main is None:
                        raise
                    say("  (start: %s; windows: %s)" % (str(error).splitlines()[0][:200], self.p.windows(showing=False)))
            self.watchdog.watch(self.p)
            return

    # Acting.
    def step(self):
        """One action; the program's health after it."""
        try:
            windows = self.scope() if self.p.returncode is None else []
            if not windows:
                # Ending, or between windows: nothing to act on now.
                time.sleep(0.5)
                self.check_health()
                return
            self.actions += 1
            self.choose(windows)
        except (GLib.Error, ScenarioError) as error:
            # A control went or changed while it was looked at, or the program is ending:
            # the health check says whether that was the program's fault.
            say("  (%s)" % str(error).splitlines()[0][:200])
            time.sleep(0.5)
            self.check_health()

    def choose(self, windows):
        modal = len(windows) == 1 and windows[0][2]
        file_dialog = modal and self.is_file_dialog(windows[0][0])
        roll = self.rng.random()
        if file_dialog:
            self.file_dialog_action(windows[0][0])
        elif modal and roll < 0.08:
            self.key_action(windows, "Escape")  # an operator leaves a dialog now and then
        elif roll < 0.3 and not modal:
            self.menu_action()
        elif roll < 0.65:
            self.click_action(windows)
        elif roll < 0.85:
            self.text_action(windows)
        elif roll < 0.97:
            self.key_action(windows)
        else:
            self.act("let the line run for %.1f s" % (3 * ARGS.line_ms / 1000.0), lambda: None)
            time.sleep(3 * ARGS.line_ms / 1000.0)

    def act(self, what, do):
        self.last_action = "#%d %s" % (self.actions, what)
        say(self.last_action)
        try:
            do()
        except (GLib.Error, ScenarioError) as error:
            # The control went or changed while the action ran: the health check says
            # whether that was the program's fault.
            say("  (%s)" % str(error).splitlines()[0][:200])
        # Gives the program a moment to take the action before the next look.
        time.sleep(0.15)
        self.check_health()

    def menu_action(self):
        bar = self.p.main.find(role="menu bar", timeout=ARGS.hang_seconds)
        menus = [n for n in bar.children() if n.enabled and n.name]
        if not menus:
            return self.act("no menu to open", lambda: None)
        menu = self.rng.choice(sorted(menus, key=lambda n: n.name))
        path = [menu.name]
        popup = self.p.open_menu(menu.name)
        while True:
            items = [n for n in popup.children() if n.name and n.enabled and "menu" in n.role]
            if not items:
                self.p.key("Escape")
                return self.act("menu %s has no enabled item" % " > ".join(path), lambda: None)
            item = self.rng.choice(sorted(items, key=lambda n: n.name))
            if item.name == "Exit" and self.rng.random() < 0.8:
                item = self.rng.choice(sorted(items, key=lambda n: n.name))  # Exit less often
            path.append(item.name)
            sub = [c for c in item.children() if "menu" in c.role]
            if not sub:
                break
            popup = self.p.open_menu(*path)
        return self.act("menu %s" % " > ".join(path), lambda: self.p.menu(*path))

    def click_action(self, windows):
        found = [c for c in self.candidates(windows) if c.role in CLICK_ROLES]
        if not found:
            return self.act("nothing to click", lambda: None)
        target = self.rng.choice(found)
        if self.rng.random() < 0.5:
            return self.act("mouse click %s" % target.describe(), target.node.mouse_click)
        actions = target.node.actions()
        if not actions:
            return self.act("mouse click %s" % target.describe(), target.node.mouse_click)
        action = self.rng.choice(sorted(actions))
        return self.act("%s %s" % (action, target.describe()), lambda: target.node.click(action))

    def text_action(self, windows):
        found = [c for c in self.candidates(windows) if c.role in EDIT_ROLES and c.editable]
        if not found:
            return self.key_action(windows)
        target = self.rng.choice(found)
        acc = target.node.acc
        how = self.rng.random()
        if acc.get_value_iface() is not None and how < 0.3:
            value = self.rng.choice([-1e308, 1e308, -2147483649.0, 2147483648.0, -1.0, 0.0, 1e-9, 65536.0,
                                     float("nan"), float("inf"), -float("inf")])
            return self.act("set value %r of %s" % (value, target.describe()),
                            lambda: acc.set_current_value(value))
        if acc.get_editable_text_iface() is not None and how < 0.65:
            text = hostile_text(self.rng)
            return self.act("set text %s of %s" % (shown(text), target.describe()),
                            lambda: target.node.set_text(text, wait=False))
        text = hostile_text(self.rng, keyboard=True)
        end = self.rng.choice(["", "", "Return", "Tab"])

        def type_in():
            target.node.focus()
            if self.rng.random() < 0.5:
                self.p.key("ctrl+a")
            if text:
                self.p.type(text)
            if end:
                self.p.key(end)
        return self.act("type %s%s into %s" % (shown(text), " then " + end if end else "", target.describe()),
                        type_in)

    def key_action(self, windows, key=None):
        key = key or self.rng.choice(KEYS_TO_PRESS)
        window = windows[-1][0] if windows[-1][2] else self.p.main

        def press():
            try:
                window.activate()
            except ScenarioError:
                pass
            self.p.key(key)
        return self.act("key %s in %r" % (key, window.name), press)

    def file_dialog_action(self, dialog):
        """In a file dialog: a path inside the program folder, confirmed, or the dialog
        cancelled; nothing that could look or write outside the folder."""
        title = dialog.name
        names = ("File name:", "Directory:", "Folder:")
        fields = [c for c in self.candidates([(dialog, title, True)]) if c.role in EDIT_ROLES and
                  (c.name in names or any(label in names for label in c.node.labels()))]
        if not fields:
            fields = [c for c in self.candidates([(dialog, title, True)]) if c.role == "text"]
        roll = self.rng.random()
        if roll < 0.15 or not fields:
            return self.act("key Escape in file dialog %r" % title, lambda: self.p.key("Escape"))
        field = fields[0]
        folder = self.p.folder
        if roll < 0.6:
            # The line's job often, so the line comes back to work after File > New.
            name = self.rng.choice(["line.cjb"] * 6 + [
                "line.csv", "Settings.ini", "new.cjb", "sub", "sub/inner.cjb", "", "trace.txt", "<b>x</b>.cjb",
                "Ærø 東京.cjb", "x" * 300 + ".cjb", "%s%n.cjb", "a b\tc.cjb", "line.cjb.bak", "."])
            os.makedirs(os.path.join(folder, "sub"), exist_ok=True)
            path = os.path.join(folder, name) if name else folder + "/"
            return self.act("file dialog %r: file name %s" % (title, shown(path)),
                            lambda: field.node.set_text(path, wait=False))
        # Confirms only a name inside the program folder.
        text = field.node.text
        inside = text.startswith(folder + "/") or text == folder
        buttons = [c for c in self.candidates([(dialog, title, True)])
                   if c.role == "push button" and c.name.replace("&", "") in FILE_DIALOG_SAFE_BUTTONS]
        if not inside:
            buttons = [b for b in buttons if b.name.replace("&", "") in ("Cancel",)]
        if not buttons:
            return self.act("key Escape in file dialog %r" % title, lambda: self.p.key("Escape"))
        button = self.rng.choice(buttons)
        return self.act("file dialog %r: %s with %s" % (title, button.name, shown(text)), button.node.click)


class waits:
    """The harness's limit for its waits, for a block (a start of the program)."""

    def __init__(self, seconds):
        self.seconds = seconds

    def __enter__(self):
        self.before = zvscenario.TIMEOUT
        zvscenario.TIMEOUT = self.seconds

    def __exit__(self, *error):
        zvscenario.TIMEOUT = self.before
        return False


def shown(text):
    if len(text) > 80:
        return "%r... (%d characters)" % (text[:60], len(text))
    return repr(text)


def stacks(pid):
    """The stacks of every thread of the process (gdb), for a hang."""
    if not shutil.which("gdb"):
        return "(no gdb for the stacks)"
    try:
        out = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "thread apply all bt 30"],
                             capture_output=True, text=True, timeout=120)
        return out.stdout[-30000:]
    except (subprocess.SubprocessError, OSError) as error:
        return "(no stacks: %s)" % error


def stand_in_opener(folder):
    """xdg-open and a browser that only print what the program asked to open."""
    path = os.path.join(folder, "xdg-open")
    with open(path, "w") as f:
        f.write("#!/bin/sh\necho \"monkey: the program asked to open: $*\" >&2\nexit 0\n")
    os.chmod(path, 0o755)
    return path


def keep(program, seed):
    """Copies the program folder and its output for the fault's diagnosis."""
    target = os.path.join(os.path.abspath(ARGS.build), "monkey", "seed-%d" % seed)
    shutil.rmtree(target, ignore_errors=True)
    for root, dirs, names in os.walk(program.scratch):
        into = os.path.join(target, os.path.relpath(root, program.scratch))
        os.makedirs(into, exist_ok=True)
        for name in names:
            source = os.path.join(root, name)
            if os.path.isfile(source) and not os.path.islink(source):  # no sockets, no pipes
                try:
                    shutil.copy2(source, into)
                except OSError as error:
                    say("(not kept: %s: %s)" % (source, error))
    return target


def main():
    seed = ARGS.seed
    rng = random.Random(seed)
    # The line's peers on loopback addresses of this run's own.
    octet = 10 + os.getpid() % 200
    controller_address = "127.77.%d.1" % octet
    printer_address = "127.77.%d.2" % octet
    printer_port = zvscenario._free_port(zvscenario.socket.SOCK_STREAM)
    tools = tempfile.mkdtemp(prefix="zv-monkey-bin-")
    stand_in_opener(tools)
    files = line_files(controller_address, printer_address, printer_port)
    controller = Peer("sim_controller", controller_address)
    printer = Peer("sim_printer", printer_address, printer_port)
    camera = Peer("sim_usb_camera", "@USB@", "--serial", "2020")
    env = {"PATH": tools + os.pathsep + os.environ.get("PATH", ""), "BROWSER": os.path.join(tools, "xdg-open"),
           "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "detect_leaks=1:halt_on_error=1"),
           "UBSAN_OPTIONS": os.environ.get("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")}
    say("seed %d, %.1f minutes, program %s" % (seed, ARGS.minutes, zvscenario.ZENTROVA))
    fault = None
    monkey = None
    line = None
    summary = ""
    try:
        with waits(START_TIMEOUT), Program(files=files, args=["line.cjb"], usb_sim=True, env=env,
                                           peers=[controller, printer, camera]) as p:
            line = Line(seed, controller, camera, ARGS.line_ms)
            watchdog = Watchdog(ARGS.hang_seconds)
            watchdog.watch(p)
            watchdog.start()
            monkey = Monkey(p, rng, line, watchdog)
            controller.wait_line("received", "to be set up by the program")
            line.start()
            deadline = START + ARGS.minutes * 60
            try:
                with waits(ACTION_TIMEOUT):
                    while time.monotonic() < deadline and (not ARGS.actions or monkey.actions < ARGS.actions):
                        monkey.step()
                say("time is up: SIGTERM")
                line.halt.set()
                monkey.last_action = "SIGTERM at the end of the run"
                status = p.terminate()
                report = monkey.sanitizer_report()
                if report:
                    raise Fault("sanitizer", "on the way out:\n" + report)
                if status != 0:
                    raise Fault("crash", "SIGTERM ended the program with status %s" % status)
            except Fault as found:
                fault = found
                line.halt.set()
                say("FAULT (%s) after %s" % (fault.kind, monkey.last_action))
                try:
                    p.process.wait(60)
                except subprocess.TimeoutExpired:
                    p.process.kill()
                    p.process.wait()
                say("kept in %s" % keep(p, seed))
            line.halt.set()
            watchdog.halt.set()
            warnings = {}
            for text in p.stderr.splitlines():
                if QT_WARNING.search(text):
                    warnings[text] = warnings.get(text, 0) + 1
            for text, count in sorted(warnings.items()):
                say("program warning (%d times): %s" % (count, text[:300]))
            printed = sum(1 for text in printer.lines() if " record " in text)
            summary = ("seed %d: %d actions, %d restarts, %d machine cycles, %d records printed, %.1f minutes"
                       % (seed, monkey.actions, monkey.restarts, line.cycles, printed,
                          (time.monotonic() - START) / 60))
    finally:
        shutil.rmtree(tools, ignore_errors=True)
        if line:
            line.halt.set()
    if fault:
        say("%s\n%s\n" % (fault.kind.upper(), fault.detail))
        say(summary)
        say("replay: scripts/monkey --seed %d --build %s" % (seed, ARGS.build))
        return 1
    say("clean: " + summary)
    return 0


if __name__ == "__main__":
    sys.exit(main())
