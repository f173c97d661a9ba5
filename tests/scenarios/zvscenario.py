"""Whole-program window scenarios: the real zentrova driven through the accessibility bus.

A scenario is a Python 3 script, tests/scenarios/test_<what>.py, one CTest entry each. It
imports this module, starts the program on a temporary program folder and drives it as an
operator (or a screen reader) would: it finds windows and controls by their role and the
name an operator reads, clicks, types, chooses menu items, reads back texts, states and
table cells, and checks the files the program writes and what simulated peers received.

    from zvscenario import Peer, Program, check

    with Program(job="mailing.cjb", copy=["mailing.csv"], usb_sim=True,
                 peers=[Peer("sim_usb_camera", "@USB@", "--serial", "2020")]) as p:
        p.menu("File", "Open...")
        dialog = p.window(role="dialog", name="Open")
        dialog.find(role="text", name="File name:").set_text(p.path("mailing.cjb"))
        dialog.find(role="push button", name="Open").click()
        p.wait(lambda: p.main.name == "mailing.cjb - Zentrova", "the job's name in the title")
        log = p.main.find(role="list", name="Log")
        check(any(line.startswith("Camera connected") for line in log.items()), "camera line")
        p.screenshot("open-job")

Importing the module sets up the session, once per script: the script runs again under
its own session bus (dbus-run-session) with its own Xvfb display (a free display number,
so scenarios run side by side under ctest -j) and the accessibility bus of that session.
It exits with 77 (CTest's skip) when Xvfb, dbus-run-session or pyatspi are missing.

Program(job=None, files=None, copy=(), args=(), peers=(), usb_sim=False, env=None, defaults=True)
    A context manager. On entry: a temporary program folder (ZV_PROGRAM_DIR) holding the
    job copied from tests/scenarios/data (job=), further files copied from there (copy=),
    files given as text or bytes (files={"Settings.ini": "..."}); in copied and given
    texts "@DIR@" becomes the folder's path. Settings.ini and IoSetup.ini default to a line
    without devices, ZentrovaSettings.cfg and ZVSystem.cfg to the operator Ann Miller
    logged in by start-up, so that no Operator Login dialog waits over the main window
    (defaults=False: none of them). Peers start first, then build/zentrova with
    args (relative paths are taken in the program folder), ZV_NETWORK=loopback,
    QT_QPA_PLATFORM=xcb, QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, its own HOME, TMPDIR and
    settings profile, ZV_GIGE_PORT on a free port and, with usb_sim=True, ZV_USB_SIM (the
    folder p.usb_folder). Entry returns once the main window shows on the bus.
    On exit the program is closed with SIGTERM (if still running) and the peers stopped;
    when the block raised, the accessible tree, a screenshot (build/screenshots/
    failure-<script>.png), the program's standard error and its log files are printed
    first. ZV_SCENARIO_KEEP=1 keeps the folder (its path is printed).

    p.main                    the main window (role "frame")
    p.window(role, name)      a top-level window of the program, waited for
    p.windows()               its top-level windows now
    p.modal_window()          the topmost modal window now (dialog, message box) or None
    p.find(role, name, ...)   a control in any of its windows, waited for; p.exists(...)
    p.menu("File", "Open...") opens the menus along the path and clicks the last item
                              (bar=: the menu bar's node, found by the caller)
    p.open_menu("File")       opens a menu and returns its pop-up (role "popup menu")
    p.key("Escape"), p.key("ctrl+o"), p.type("text")   keys into the focused window
    p.press_release(("ctrl", "alt", "3"), ("ctrl", "3", "alt"))  keys held and let go in an order
    p.wait(condition, what, timeout)                    until condition() is true (what: a
                              text, or a callable that tells it from the state at the end)
    p.wait_reading(condition, read_again, what, every=5.0)
                              the same for what a window reads within its own time-out,
                              which a busy machine can use up: read_again() (a click of its
                              Decode button) every `every` seconds while condition() is false
    p.path(name), p.read(name), p.read_bytes(name), p.exists_file(name), p.write(name, text),
    p.files_now()             the program folder (p.folder); p.home holds the program's
                              profile (.config/Orlun/Zentrova.conf)
    p.maximize(node, on=True) maximises (restores) the node's window through the window
                              manager; p.maximized(node); p.stacked_above(upper, lower): the
                              display's stacking of two windows (see ZV_SCENARIO_WM below);
                              p.owned_by(node, owner): a dialog's or box's owner window
    p.terminate() -> status   SIGTERM, then waits for the exit and returns its status
    p.wait_exit() -> status   waits for the program to end by itself
    p.returncode, p.stderr    exit status (None while running) and standard error so far
    p.screenshot(name, node=None)   build/screenshots/<name>.png (the whole display or a
                              window's or control's area)
    p.restart(args=None)      the program again on the same folder (after it ended)

Node (what find and window return) wraps one accessible object:
    .name .role .description .states .text .value   read fresh from the bus each time
    .showing .enabled .focused .checked .selected    states as booleans; .has_state(name)
    .find(role, name, ...), .find_all(...), .exists(...), .children(), .parent(), .window()
    .items(role=None)         the names of its children (a list's items, a menu's items); of
                              a list that has only the items in view as children (the log),
                              every item, read by its row
    .labels()                 the texts of the labels that name it
    .click(action=None)       carries out the control's action (Press, Toggle, ShowMenu...)
                              without waiting for its effect: wait for the effect instead
    .mouse_click()            a real pointer click at the control's centre
    .wheel(up=True)           one notch of the mouse wheel over the control's centre
    .set_text(text, wait=True) replaces the text of an editable control (and waits until
                              it shows; wait=False for a text the control may refuse)
    .activate(or_dialog=False, unless_modal=False)
                              makes its window the active one (no window manager runs)
    .focus(), .type(text)     activate, focus and type with the keyboard
    .rows() -> [[str]]        a table's cells by row; .cell(row, column); .headers()
    .wait(condition, what)    condition(node) true; .wait_gone()
    .unnamed_controls()       controls on the screen below it that have no name
    .extents -> (x, y, w, h) on the screen (.area(): the same, waited for until it is not
                              empty); .dump() the subtree as text
Matching: role is an accessible role name ("push button", "menu item", "popup menu",
"dialog", "text", "list", "list item", "table", "check box", "combo box", "page tab",
"label"...); name is the exact text, a compiled regular expression (searched) or a
callable; label matches the label that names a control (a combo box's name is its current
text, so find it by label). find also takes showing=True (only visible controls; False to
include hidden ones), index (the n-th match) and states (enabled=True, checked=False...).

Peer(program, *args, ready=None) a simulated peer from build/tests (sim_printer,
sim_record_server, sim_usb_camera, ...), started before the program and stopped after it;
"@DIR@" and "@USB@" in args become the program folder and the USB camera folder. ready: a
regular expression of the line on its standard output that says it is ready (default:
the first line). peer.lines(), peer.wait_line(regex) read what it printed; peer.send(line)
writes a line to its standard input (sim_controller takes "sensor N", "send ID W0 W1...";
sim_usb_camera "trigger STAMP [TEXT]"; quiet=True leaves it out of the script's log).

check(condition, message) fails the scenario; every wait fails with what it waited for.
A state the program reaches in its own time (a window's text, a control's state, a row,
a log line, a file it writes, a window's place) is waited for, never read once after the
action that brings it: p.wait(lambda: ..., what) with the harness's limit; check() is for
what is already settled (a value a wait returned, a file after the program ended, a thing
that must not happen). wait(condition, what) does the same without a running program
(after p.terminate(): a peer's last lines).
A call the program does not answer within the limit raises NoAnswer from a look through
its windows (tolerate(error), in an "except GLib.Error", does the same for a script's own
look: it passes over an object that went and raises NoAnswer for a call not answered;
no_answer(error) tells the two apart).
All waits poll the bus with generous limits (ZV_SCENARIO_TIMEOUT seconds, default 60),
never a fixed sleep, so a loaded machine only makes a scenario slower.

ZV_SCENARIO_SCREEN=1600x1000x24 gives the virtual display another size (default 1280x1024x24).
ZV_SCENARIO_WM=openbox runs a window manager on the display (set before the import, as
ZV_SCENARIO_SCREEN): windows are framed, placed, stacked and activated by it as on a
desktop; the scenario is skipped when the window manager is not installed.
Watching a scenario: ZV_SCENARIO_DISPLAY=:5 runs it on a display of your own (a nested
X server on a desktop: Xephyr :5 -screen 1280x1024); ZV_SCENARIO_SHOTS=1 writes a
screenshot after every action (build/screenshots/<script>-NNN-<action>.png);
ZV_SCENARIO_KEEP=1 keeps the program folder and, run from a terminal on its own Xvfb,
waits for Enter at the end with the display (its number printed) still up.
"""

import atexit
import ctypes
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.dirname(os.path.dirname(HERE))
DATA_DIR = os.path.join(HERE, "data")
BUILD_DIR = os.path.abspath(os.environ.get("ZV_BUILD_DIR") or os.path.join(SOURCE_ROOT, "build"))
ZENTROVA = os.path.abspath(os.environ.get("ZV_ZENTROVA") or os.path.join(BUILD_DIR, "zentrova"))
SCREENSHOTS = os.path.join(BUILD_DIR, "screenshots")
SCRIPT = os.path.splitext(os.path.basename(sys.argv[0]))[0] or "scenario"
TIMEOUT = float(os.environ.get("ZV_SCENARIO_TIMEOUT", "60"))
# A program's start, when the display, the buses, the peers and the program all start at
# once on a busy machine, is the slowest step of a scenario: it gets three times as long.
START_LIMIT = 3 * TIMEOUT
SKIP = 77
_POLL = 0.05
_INNER = "ZV_SCENARIO_SESSION"


class ScenarioError(AssertionError):
    """A scenario's check or wait failed."""


def check(condition, message="check failed"):
    if not condition:
        raise ScenarioError(message)


def _process_state(pid):
    """A process's state and what it waits in, as /proc tells, for a diagnosis."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        with open("/proc/%d/wchan" % pid) as f:
            return "state %s, waiting in %s" % (state, f.read().strip() or "nothing")
    except OSError:
        return "gone"


def _log(text):
    sys.stderr.write("[%s %.1fs] %s\n" % (SCRIPT, time.monotonic() - _START, text))
    sys.stderr.flush()


_START = time.monotonic()


# --- The session: display, session bus, accessibility bus ----------------------------------

def _skip(reason):
    print("SKIP: %s" % reason)
    sys.stdout.flush()
    sys.exit(SKIP)


def _die_with_parent():
    """For child processes: SIGTERM when this script goes, however it goes."""
    try:
        libc = ctypes.CDLL("libc.so.6", use_errno=True)
        libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except OSError:
        pass


def _bootstrap():
    """Runs the script again under a session bus of its own (once)."""
    if os.environ.get(_INNER) == "1":
        return
    if not os.environ.get("ZV_SCENARIO_DISPLAY") and not shutil.which("Xvfb"):
        _skip("Xvfb is not installed (scripts/setup installs it)")
    if not shutil.which("dbus-run-session"):
        _skip("dbus-run-session is not installed (scripts/setup installs dbus)")
    if os.environ.get("ZV_SCENARIO_WM") and not os.environ.get("ZV_SCENARIO_DISPLAY") and \
            not shutil.which(os.environ["ZV_SCENARIO_WM"]):
        _skip("the window manager %s is not installed (scripts/setup installs openbox)" % os.environ["ZV_SCENARIO_WM"])
    probe = subprocess.run([sys.executable, "-c", "import pyatspi"], capture_output=True)
    if probe.returncode != 0:
        _skip("pyatspi cannot be imported by %s (scripts/setup installs python3-pyatspi)" % sys.executable)
    env = dict(os.environ)
    env[_INNER] = "1"
    # The session's run-time folder (the accessibility bus's socket lives there) is the
    # script's own, so that no other session's bus is met or replaced.
    env["XDG_RUNTIME_DIR"] = tempfile.mkdtemp(prefix="zv-scenario-session-")
    env["ZV_SCENARIO_RUNTIME"] = env["XDG_RUNTIME_DIR"]
    # The session's services start without a display of the caller's; the display is
    # given to them once the script has made its own.
    if not os.environ.get("ZV_SCENARIO_DISPLAY"):
        env.pop("DISPLAY", None)
    for name in ("AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                 "QT_QPA_PLATFORMTHEME", "WAYLAND_DISPLAY", "SESSION_MANAGER"):
        env.pop(name, None)
    sys.stdout.flush()
    sys.stderr.flush()
    os.execvpe("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv, env)


_bootstrap()

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Gio, GLib  # noqa: E402


# The virtual display's size and depth; a script that needs a larger desktop sets
# ZV_SCENARIO_SCREEN (e.g. "1600x1000x24") before it imports this module.
SCREEN = os.environ.get("ZV_SCENARIO_SCREEN", "1280x1024x24")
# A window manager on the virtual display (ZV_SCENARIO_WM=openbox, set by a script before it
# imports this module): windows are then framed, placed, stacked, activated and maximised as
# on an operator's desktop, where the faults of stacking and placement show.
WINDOW_MANAGER = os.environ.get("ZV_SCENARIO_WM", "")


class _Session:
    """The display and the accessibility bus every program of this script uses."""

    def __init__(self):
        self.xvfb = None
        self.wm = None
        self.display = os.environ.get("ZV_SCENARIO_DISPLAY")
        self.own_display = not self.display
        if self.own_display:
            self._start_xvfb()
        os.environ["DISPLAY"] = self.display
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        # Services the session bus starts from now on (the accessibility bus and its
        # registry, which synthesises keys and pointer events) see the display.
        bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "UpdateActivationEnvironment", GLib.Variant("(a{ss})", ({"DISPLAY": self.display},)),
                      None, Gio.DBusCallFlags.NONE, -1, None)
        reply = bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                              GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, int(TIMEOUT * 1000), None)
        self.a11y_address = reply.unpack()[0]
        # The program and this script meet on this bus whatever the display's root window says.
        os.environ["AT_SPI_BUS_ADDRESS"] = self.a11y_address
        self.a11y = Gio.DBusConnection.new_for_address_sync(
            self.a11y_address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        _log("display %s, accessibility bus %s" % (self.display, self.a11y_address))

    def _start_xvfb(self):
        # A server that does not report its display in time is stopped and another started,
        # once; what the first one was doing and what it wrote go to the log.
        for attempt in (1, 2):
            error = self._try_xvfb()
            if error is None:
                return
            _log("Xvfb, try %d: %s" % (attempt, error))
        raise ScenarioError("Xvfb twice did not start: %s" % error)

    def _try_xvfb(self):
        """Starts Xvfb and takes its display; otherwise stops it and says why."""
        read_end, write_end = os.pipe()
        # Its output goes to a file: a pipe nobody reads would stop the server once full.
        output = tempfile.TemporaryFile()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=output, preexec_fn=_die_with_parent)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + TIMEOUT
        error = None
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                error = "no display reported within %d s (%s)" % (TIMEOUT, _process_state(self.xvfb.pid))
                break
            chunk = os.read(read_end, 16)
            if not chunk:
                error = "it ended"
                break
            number += chunk
        os.close(read_end)
        if error is None:
            self.display = ":" + number.decode().strip()
            return None
        self.close()
        output.seek(0)
        said = output.read()[-2000:].decode(errors="replace").strip()
        return "%s, status %s; its output: %s" % (error, self.xvfb.returncode, said or "none")

    def start_window_manager(self, x11):
        """Starts the window manager on this script's own display and waits until it has
        taken the display."""
        if not WINDOW_MANAGER or not self.own_display:
            return
        # Its settings and cache in the session's own folder, never the user's.
        home = tempfile.mkdtemp(prefix="wm-", dir=os.environ.get("ZV_SCENARIO_RUNTIME"))
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"))
        output = tempfile.TemporaryFile()
        args = [WINDOW_MANAGER] + (["--sm-disable"] if os.path.basename(WINDOW_MANAGER) == "openbox" else [])
        self.wm = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=output,
                                   preexec_fn=_die_with_parent)
        _wait(lambda: x11.window_manager_running() or self.wm.poll() is not None,
              "the window manager %s to take the display" % WINDOW_MANAGER, START_LIMIT)
        if self.wm.poll() is not None:
            output.seek(0)
            raise ScenarioError("the window manager %s ended with status %s: %s" % (
                WINDOW_MANAGER, self.wm.returncode, output.read()[-2000:].decode(errors="replace")))
        _log("window manager %s" % WINDOW_MANAGER)

    @staticmethod
    def _stop(process):
        if process and process.poll() is None:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def close(self):
        # The window manager goes before its display.
        self._stop(self.wm)
        self._stop(self.xvfb)


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    # Xlib's event union is 24 longs; XSendEvent copies that much whatever the kind.
    _fields_ = [("client", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class _X11:
    """The display's windows as the X server and the window manager see them: which window
    of a program covers an area, the stacking order, the modal windows; and what an operator
    asks of a window manager: activate a window, maximise it. Without a window manager the
    input focus is given directly (nothing else activates a window then)."""

    def __init__(self, display):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                         ctypes.c_long, ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_XWindowAttributes)]
        x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                            ctypes.c_int, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_ulong)]
        x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        x.XRaiseWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_XEvent)]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        # A window may go between the listing of the display's windows and a look at one
        # (a dialog closing): the error that brings is passed over, where Xlib's own
        # handler would end the script.
        self._on_error = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda dpy, event: 0)
        x.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        x.XSetErrorHandler(self._on_error)
        self.x = x
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise ScenarioError("cannot open the display %s" % display)
        self.root = x.XDefaultRootWindow(self.dpy)
        atom = lambda name: x.XInternAtom(self.dpy, name.encode(), 0)  # noqa: E731
        self.pid_atom = atom("_NET_WM_PID")
        self.state_atom = atom("_NET_WM_STATE")
        self.modal_atom = atom("_NET_WM_STATE_MODAL")
        self.max_vert_atom = atom("_NET_WM_STATE_MAXIMIZED_VERT")
        self.max_horz_atom = atom("_NET_WM_STATE_MAXIMIZED_HORZ")
        self.active_atom = atom("_NET_ACTIVE_WINDOW")
        self.stacking_atom = atom("_NET_CLIENT_LIST_STACKING")
        self.wm_check_atom = atom("_NET_SUPPORTING_WM_CHECK")
        self.transient_atom = atom("WM_TRANSIENT_FOR")
        self.title_atom = atom("_NET_WM_NAME")

    def _property(self, window, atom, kind, limit=1024):
        """A property of 32-bit items (X gives them as longs) as a list; empty when absent."""
        got_kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if self.x.XGetWindowProperty(self.dpy, window, atom, 0, limit, 0, kind, ctypes.byref(got_kind),
                                     ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                                     ctypes.byref(data)) != 0 or not data.value:
            return []
        try:
            items = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))
            return [items[i] for i in range(count.value)] if fmt.value == 32 else []
        finally:
            self.x.XFree(data)

    def title(self, window):
        """The window's title (_NET_WM_NAME, else WM_NAME), or None."""
        for atom in (self.title_atom, 39):  # XA_WM_NAME
            got_kind, fmt = ctypes.c_ulong(), ctypes.c_int()
            count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
            if self.x.XGetWindowProperty(self.dpy, window, atom, 0, 4096, 0, 0, ctypes.byref(got_kind),
                                         ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                                         ctypes.byref(data)) != 0 or not data.value:
                continue
            try:
                if fmt.value == 8:
                    return ctypes.string_at(data.value, count.value).decode("utf-8", errors="replace")
            finally:
                self.x.XFree(data)
        return None

    def window_manager_running(self):
        """Whether a window manager has announced itself on the root window."""
        return bool(self._property(self.root, self.wm_check_atom, 33))  # XA_WINDOW

    def _pid(self, window):
        values = self._property(window, self.pid_atom, 6, 1)  # XA_CARDINAL
        return values[0] if values else None

    def _states(self, window):
        return self._property(window, self.state_atom, 4, 64)  # XA_ATOM

    def _modal(self, window):
        return self.modal_atom in self._states(window)

    def _top_levels(self):
        """The programs' top-level windows in the stacking order, bottom first. A window
        manager puts each in a frame of its own and lists them on the root window."""
        if self.window_manager_running():
            return self._property(self.root, self.stacking_atom, 33, 4096)
        return self._root_children()

    def _root_children(self):
        """The root window's children in the stacking order, bottom first: with a window
        manager its frames and the pop-ups (which it leaves alone) too."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.dpy, self.root, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(n)):
            return []
        try:
            return [children[i] for i in range(n.value)]
        finally:
            if children:
                self.x.XFree(children)

    def _shown(self, window, pid):
        """(x, y, w, h) on the screen of a shown top-level window of the process (not a
        pop-up), else None. A window in a window manager's frame has its place in the frame:
        it is translated to the screen."""
        attributes = _XWindowAttributes()
        if not self.x.XGetWindowAttributes(self.dpy, window, ctypes.byref(attributes)):
            return None
        if attributes.map_state != 2 or attributes.override_redirect or self._pid(window) != pid:
            return None
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        if not self.x.XTranslateCoordinates(self.dpy, window, self.root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                            ctypes.byref(child)):
            return None
        return x.value, y.value, attributes.width, attributes.height

    def unmapped(self, pid):
        """The process's top-level windows that are not on the display: shown by the program
        but not yet put there by the window manager (or hidden). With a window manager they
        are the root window's children until it takes them into a frame."""
        out = []
        for window in self._root_children():
            attributes = _XWindowAttributes()
            if self.x.XGetWindowAttributes(self.dpy, window, ctypes.byref(attributes)) and \
                    attributes.map_state == 0 and not attributes.override_redirect and self._pid(window) == pid:
                out.append(window)
        return out

    def stacking(self, pid):
        """[(window, (x, y, w, h))] of the process's shown top-level windows, bottom first."""
        out = []
        for window in self._top_levels():
            area = self._shown(window, pid)
            if area is not None:
                out.append((window, area))
        return out

    def window_with_area(self, pid, area, title=None):
        """The shown top-level window of the process that covers exactly the area (x, y, w, h),
        else the topmost one that holds the area's centre; or None.
        With a title (the window's name on the accessibility bus), a window of that title
        is taken first, and the one at the centre must have it: a window that the window
        manager has not yet put on the display (or has placed elsewhere than the program
        last said) is then not answered by the window beneath it, as the main window."""
        shown = self.stacking(pid)
        exact = [window for window, where in reversed(shown) if where == tuple(area)]
        if title is not None:
            titled = [window for window in exact if self.title(window) == title]
            if titled:
                return titled[0]
        if exact:
            return exact[0]
        x, y, w, h = area
        cx, cy = x + w // 2, y + h // 2
        for window, (wx, wy, ww, wh) in reversed(shown):
            if wx <= cx < wx + ww and wy <= cy < wy + wh and (title is None or self.title(window) == title):
                return window
        return None

    def modal_areas(self, pid):
        """The areas (x, y, w, h) of the shown modal windows of the process (a dialog run in
        its own loop, a message box), bottom first."""
        return [area for window, area in self.stacking(pid) if self._modal(window)]

    def modal_windows(self, pid):
        """The shown modal windows of the process, bottom first."""
        return [window for window, area in self.stacking(pid) if self._modal(window)]

    def popup_at(self, pid, x, y):
        """Whether a pop-up window of the process (a menu) is shown below the point's right
        and bottom."""
        for window in self._root_children():
            a = _XWindowAttributes()
            if not self.x.XGetWindowAttributes(self.dpy, window, ctypes.byref(a)):
                continue
            if a.map_state == 2 and a.override_redirect and self._pid(window) == pid and \
                    a.x <= x + 2 and a.y <= y + 2 and x < a.x + a.width and y < a.y + a.height:
                return True
        return False

    def _client_message(self, window, message_type, *data):
        event = _XEvent()
        event.client.type = 33  # ClientMessage
        event.client.send_event = 1
        event.client.window = window
        event.client.message_type = message_type
        event.client.format = 32
        for i, value in enumerate(data):
            event.client.data[i] = value
        # SubstructureRedirectMask | SubstructureNotifyMask: to the window manager
        self.x.XSendEvent(self.dpy, self.root, 0, (1 << 20) | (1 << 19), ctypes.byref(event))
        self.x.XSync(self.dpy, 0)

    def focus(self, window):
        if self.window_manager_running():
            # Asked of the window manager, as a task bar does (source 2: a pager).
            self._client_message(window, self.active_atom, 2, 0, 0)
            return
        # A window manager gives the input to the modal window that blocks the window asked
        # for (the operator login that start-up opens late over the main window, say): the
        # program's topmost modal window takes it here too. Raised and focused itself, the
        # blocked window would cover the modal one and take the keys from it.
        pid = self._pid(window)
        modals = self.modal_windows(pid) if pid else []
        if modals and self.blocked(window, modals[-1]):
            window = modals[-1]
        self.x.XRaiseWindow(self.dpy, window)
        self.x.XSetInputFocus(self.dpy, window, 2, 0)  # RevertToParent, CurrentTime
        self.x.XSync(self.dpy, 0)

    def maximize(self, window, on=True):
        """Asks the window manager to maximise the window (or to restore it), as its title
        bar's button does."""
        self._client_message(window, self.state_atom, 1 if on else 0, self.max_vert_atom, self.max_horz_atom, 2, 0)

    def owner(self, window):
        """The window a dialog or box belongs to (its transient-for window), or None."""
        values = self._property(window, self.transient_atom, 33, 1)  # XA_WINDOW
        return values[0] if values else None

    def blocked(self, window, modal):
        """Whether the modal window keeps the input from the window: it keeps it from every
        window but itself and the windows that belong to it (a dialog a modal dialog opens
        without being modal itself takes the input beside it)."""
        seen = set()
        while window and window not in seen:
            if window == modal:
                return False
            seen.add(window)
            window = self.owner(window)
        return True

    def keycode(self, keysym):
        return self.x.XKeysymToKeycode(self.dpy, keysym)

    def maximized(self, window):
        states = self._states(window)
        return self.max_vert_atom in states and self.max_horz_atom in states


# A picture of an earlier failure of this scenario would mislead.
if os.path.exists(os.path.join(SCREENSHOTS, "failure-%s.png" % SCRIPT)):
    os.remove(os.path.join(SCREENSHOTS, "failure-%s.png" % SCRIPT))
_session = _Session()
atexit.register(_session.close)
_x11 = _X11(_session.display)
if os.environ.get("ZV_SCENARIO_RUNTIME"):
    atexit.register(shutil.rmtree, os.environ["ZV_SCENARIO_RUNTIME"], True)

import pyatspi  # noqa: E402  (after the bus address is known)
from gi.repository import Atspi  # noqa: E402

# Calls to a program that is busy (loading a job on a loaded machine) get time to answer.
Atspi.set_timeout(int(TIMEOUT * 1000), int(TIMEOUT * 1000))


class NoAnswer(ScenarioError):
    """The program did not answer a call on the accessibility bus in time (it is hung, or
    busy for longer than the calls' limit)."""


def no_answer(error):
    """Whether a failed call got no answer at all (rather than an error answer, as for an
    object that went while it was read)."""
    text = error.message or ""
    return (error.matches(Gio.io_error_quark(), Gio.IOErrorEnum.TIMED_OUT) or "NoReply" in text
            or "imeout" in text or "did not receive a reply" in text.lower())


def tolerate(error):
    """An object that went while it was read is passed over; no answer is not."""
    if no_answer(error):
        raise NoAnswer("no answer on the accessibility bus: %s" % error.message) from error


def _pump():
    """Lets the accessibility library take the bus's events, so nothing piles up."""
    context = GLib.MainContext.default()
    for _ in range(100):
        if not context.iteration(False):
            break


def _describe_wait(what):
    """What a wait waited for: a text, or a callable that tells it from the state at the end
    (the values the program showed last, not those before the wait)."""
    if callable(what):
        try:
            return what()
        except Exception as error:  # the state could not be read: say so, not what it was
            return "(what could not be read: %s)" % error
    return what


def _wait(condition, what, timeout=None):
    """Polls condition() until it returns something true; that value is returned."""
    limit = TIMEOUT if timeout is None else timeout
    deadline = time.monotonic() + limit
    last_error = None
    while True:
        _pump()
        try:
            value = condition()
            if value:
                return value
        except GLib.Error as error:  # an object went while it was read: try again
            last_error = error
        if time.monotonic() > deadline:
            detail = " (last error: %s)" % last_error.message if last_error else ""
            raise ScenarioError("waited %.0f s for %s%s" % (limit, _describe_wait(what), detail))
        time.sleep(_POLL)


def wait(condition, what="a condition", timeout=None):
    """Until condition() is true, for what needs no running program: a peer's output, the
    files the program left after it ended (p.wait fails at once when the program has
    ended)."""
    return _wait(condition, what, timeout)


_session.start_window_manager(_x11)


# Roles of the controls an operator works with: each has a name on the bus.
CONTROL_ROLES = {"push button", "toggle button", "check box", "radio button", "menu item", "check menu item",
                 "radio menu item", "text", "password text", "combo box", "list", "list item", "table", "tree",
                 "tree table", "page tab", "spin button", "slider", "tool bar", "entry"}


def _role_key(role):
    return role.replace("_", " ").strip().lower() if role else None


def _name_matches(pattern, name):
    if pattern is None:
        return True
    if callable(pattern) and not isinstance(pattern, str):
        return bool(pattern(name))
    if hasattr(pattern, "search"):
        return pattern.search(name) is not None
    return name == pattern


def _describe(role, name, extra=""):
    parts = []
    if role:
        parts.append("role %r" % role)
    if name is not None:
        parts.append("name %r" % (name.pattern if hasattr(name, "pattern") else name))
    return " ".join(parts) + extra if parts else "any control" + extra


# --- Accessible objects --------------------------------------------------------------------

class Node:
    """One accessible object of the program (a window, a control, an item)."""

    def __init__(self, acc, program):
        self.acc = acc
        self.program = program

    def __repr__(self):
        try:
            return "<%s %r>" % (self.role, self.name)
        except GLib.Error:
            return "<gone>"

    # Reading. The library's cache is cleared first: every read is what the bus says now.
    def _fresh(self):
        self.acc.clear_cache()
        return self.acc

    @property
    def name(self):
        return self._fresh().get_name() or ""

    @property
    def role(self):
        return self._fresh().get_role_name()

    @property
    def description(self):
        return self._fresh().get_description() or ""

    @property
    def states(self):
        state_set = self._fresh().get_state_set()
        return {pyatspi.stateToString(s).replace("_", " ") for s in state_set.get_states()}

    def has_state(self, state):
        return state.replace("_", " ") in self.states

    showing = property(lambda self: self.has_state("showing"))
    enabled = property(lambda self: self.has_state("enabled"))
    focused = property(lambda self: self.has_state("focused"))
    checked = property(lambda self: self.has_state("checked"))
    selected = property(lambda self: self.has_state("selected"))

    @property
    def text(self):
        """The text of a text control (its whole contents), else the name."""
        acc = self._fresh()
        if acc.get_text_iface() is not None:
            return acc.get_text(0, acc.get_character_count())
        return acc.get_name() or ""

    @property
    def value(self):
        acc = self._fresh()
        return acc.get_current_value() if acc.get_value_iface() is not None else None

    @property
    def extents(self):
        rect = self._fresh().get_extents(Atspi.CoordType.SCREEN)
        return rect.x, rect.y, rect.width, rect.height

    def area(self):
        """The object's area on the screen (x, y, w, h), waited for until it has one: a
        control just shown is laid out in the program's own time."""
        def sized():
            x, y, w, h = self.extents
            return (x, y, w, h) if w > 0 and h > 0 else None
        return _wait(sized, lambda: "%r to have an area on the screen (it has %r)" % (self, self.extents))

    def actions(self):
        acc = self._fresh()
        if acc.get_action_iface() is None:
            return []
        return [acc.get_action_name(i) for i in range(acc.get_n_actions())]

    # Moving about the tree.
    def children(self):
        acc = self._fresh()
        out = []
        for i in range(acc.get_child_count()):
            child = acc.get_child_at_index(i)
            if child is not None:
                out.append(Node(child, self.program))
        return out

    def parent(self):
        p = self._fresh().get_parent()
        return Node(p, self.program) if p is not None else None

    def _walk(self, showing, limit=20000):
        """Depth first below this node; hidden subtrees are skipped when showing is True."""
        stack = list(reversed(self.children()))
        seen = 0
        while stack and seen < limit:
            node = stack.pop()
            seen += 1
            try:
                if showing and not node.showing:
                    continue
                yield node
                stack.extend(reversed(node.children()))
            except GLib.Error as error:
                tolerate(error)
                continue

    def labels(self):
        """The names of the labels that name this control (its "labelled by" relations)."""
        out = []
        for relation in self._fresh().get_relation_set() or []:
            if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY:
                for i in range(relation.get_n_targets()):
                    target = relation.get_target(i)
                    if target is not None:
                        out.append(target.get_name() or "")
        return out

    def walk_whole(self, detail=lambda: ""):
        """A screen reader's walk of everything below this node, hidden parts too: fails when
        it does not end within the harness's limit; returns the number of objects met."""
        deadline = time.monotonic() + TIMEOUT
        seen = 0
        for _ in self._walk(False, limit=10 ** 6):
            seen += 1
            if time.monotonic() > deadline:
                raise ScenarioError("the walk did not end within %d s (%d objects so far%s)" % (TIMEOUT, seen, detail()))
        return seen

    def items(self, role=None):
        """The names of the direct children (of a list: its items), optionally of one role.
        A list that can hold thousands of items (the log) has as children only the items in
        view and answers for every item by its row, as a table of one column: its items are
        read row by row, in view or not."""
        want = _role_key(role)
        acc = self._fresh()
        if _role_key(acc.get_role_name()) == "list" and acc.get_table_iface() is not None:
            rows = acc.get_n_rows()
            if rows > acc.get_child_count():
                items = [acc.get_accessible_at(r, 0) for r in range(rows)]
                nodes = [Node(item, self.program) for item in items if item is not None]
                return [n.name for n in nodes if not want or _role_key(n.role) == want]
        return [c.name for c in self.children() if not want or _role_key(c.role) == want]

    def find_all(self, role=None, name=None, showing=True, label=None, **states):
        want = _role_key(role)
        found = []
        for node in self._walk(showing):
            try:
                if want and _role_key(node.role) != want:
                    continue
                if not _name_matches(name, node.name):
                    continue
                if label is not None and not any(_name_matches(label, n) for n in node.labels()):
                    continue
                if states and any(node.has_state(s) != v for s, v in states.items()):
                    continue
                found.append(node)
            except GLib.Error:
                continue
        return found

    def exists(self, role=None, name=None, showing=True, label=None, **states):
        return bool(self.find_all(role, name, showing, label, **states))

    def unnamed_controls(self):
        """The controls on the screen below this node that an operator works with but that
        have no accessible name (each should be named by its caption or its label)."""
        return [n for n in self._walk(True) if _role_key(n.role) in CONTROL_ROLES and not n.name.strip()]

    def find(self, role=None, name=None, showing=True, label=None, index=0, timeout=None, **states):
        """The index-th control below this node that matches, waited for."""
        def look():
            found = self.find_all(role, name, showing, label, **states)
            return found[index] if len(found) > index else None
        return _wait(look, _describe(role, name, " below %r" % self), timeout)

    def wait(self, condition, what="a condition", timeout=None):
        return _wait(lambda: condition(self), lambda: "%s of %r" % (_describe_wait(what), self), timeout)

    def wait_gone(self, timeout=None):
        """Until the object has left the screen (hidden or destroyed)."""
        def gone():
            try:
                return not self.showing
            except GLib.Error:
                return True
        _wait(gone, "%r to go" % self, timeout)

    # Acting.
    def click(self, action=None):
        """Carries out the control's action (the first, or the one named). The call does not
        wait for the program's answer: an action that opens a modal dialog keeps the program
        busy until the dialog closes. Wait for the effect."""
        names = self.actions()
        if not names:
            raise ScenarioError("%r has no action" % self)
        if action is None:
            index = 0
        else:
            lowered = [n.lower() for n in names]
            if action.lower() not in lowered:
                raise ScenarioError("%r has no action %r (it has %s)" % (self, action, names))
            index = lowered.index(action.lower())
        label = "%s-%s" % (self.role, self.name)
        _log("click %s (%s)" % (label, names[index]))
        self._call("org.a11y.atspi.Action", "DoAction", GLib.Variant("(i)", (index,)))
        self.program._after_action("click-" + label)

    def _call(self, interface, method, args):
        """A call to the program's object without waiting for its answer."""
        acc = self.acc
        _session.a11y.call(acc.app.bus_name, acc.path, interface, method, args, None,
                           Gio.DBusCallFlags.NONE, -1, None, None, None)

    def mouse_click(self, button=1):
        """A click of the pointer at the control's centre (the control may go with it)."""
        x, y, w, h = self.area()
        label = "%s-%s" % (self.role, self.name)
        _log("mouse click %s at %d,%d" % (label, x + w // 2, y + h // 2))
        Atspi.generate_mouse_event(x + w // 2, y + h // 2, "b%dc" % button)
        self.program._after_action("mouse-" + label)

    def wheel(self, up=True):
        """One notch of the mouse wheel (up or down) with the pointer at the control's centre."""
        x, y, w, h = self.area()
        label = "%s-%s" % (self.role, self.name)
        _log("wheel %s over %s at %d,%d" % ("up" if up else "down", label, x + w // 2, y + h // 2))
        Atspi.generate_mouse_event(x + w // 2, y + h // 2, "abs")
        Atspi.generate_mouse_event(x + w // 2, y + h // 2, "b4c" if up else "b5c")
        self.program._after_action("wheel-" + label)

    def window(self):
        """The top-level window this object is in."""
        node = self
        while True:
            up = node.parent()
            if up is None or _role_key(up.role) == "application":
                return node
            node = up

    def activate(self, or_dialog=False, unless_modal=False):
        """Makes the object's window the active one (as a window manager does when the
        operator clicks the window; the window manager is asked when one runs). or_dialog: a dialog of the program that is modal over
        the window (start-up's operator login) may take the activation instead.
        unless_modal: a modal window of the program (a box shown at start) keeps the window
        from being active; it is then enough that it shows."""
        top = self.window()
        if top.has_state("active"):
            return top
        pid = self.program.process.pid
        asked = [time.monotonic()]
        # A modal window of the program that is up already takes the input, as a window
        # manager gives it to the window that blocks the one asked for: focusing the blocked
        # window would take the input from the modal one, which asks for it back too late.
        modal = self.program.modal_window() if (or_dialog or unless_modal) else None
        asked_for = modal if modal is not None else top
        window = _wait(lambda: _x11.window_with_area(pid, asked_for.extents, asked_for.name or None),
                       "the X window of %r" % asked_for)
        _x11.focus(window)

        def active():
            if top.has_state("active"):
                return top
            if or_dialog:
                dialog = next((d for d in self.program.windows() if d.role == "dialog" and d.has_state("active")), None)
                if dialog is not None:
                    return dialog
            if unless_modal and self.program.modal_window() is not None:
                return top
            # A window that was still being framed and placed when it was asked for (its
            # place then not yet its final one) is looked up and asked for again.
            if time.monotonic() - asked[0] >= 1.0:
                asked[0] = time.monotonic()
                again = _x11.window_with_area(pid, top.extents, top.name or None)
                if again:
                    _x11.focus(again)
            return None
        return _wait(active, "%r to be active" % top)

    def focus(self):
        """Activates the window and gives this control the keyboard focus."""
        acc = self._fresh()
        check(acc.get_component_iface() is not None, "%r cannot take the focus" % self)
        self.activate()
        acc.grab_focus()
        return _wait(lambda: self.focused, "the focus on %r" % self)

    def set_text(self, text, wait=True):
        """Replaces the text and waits until the control shows it (wait=False: does not wait,
        for a text the control may refuse or change)."""
        acc = self._fresh()
        check(acc.get_editable_text_iface() is not None, "%r is not an editable text" % self)
        _log("set text of %r to %r" % (self, text if len(text) <= 200 else text[:200] + "..."))
        acc.set_text_contents(text)
        if wait:
            self.wait(lambda n: n.text == text, "the text %r" % text)
        self.program._after_action("text")

    def type(self, text):
        self.focus()
        self.program.type(text)

    def cell_editor(self, name, grid):
        """The in-place editor named name open in this window: a text below the grid named
        grid, which lies directly in this window, waited for until it has the focus."""
        editor = self.find(role="text", name=name)
        grid_node = editor.parent()
        check(grid_node.name == grid and grid_node.parent().name == self.name,
              "the editor below the grid: %r in %r" % (grid_node, grid_node.parent()))
        editor.wait(lambda n: n.focused, "the focus in the editor")
        return editor

    # Tables.
    def _table(self):
        acc = self._fresh()
        check(acc.get_table_iface() is not None, "%r is not a table" % self)
        return acc

    def row_count(self):
        return self._table().get_n_rows()

    def column_count(self):
        return self._table().get_n_columns()

    def cell(self, row, column):
        acc = self._table().get_accessible_at(row, column)
        return Node(acc, self.program).text if acc is not None else None

    def rows(self):
        acc = self._table()
        return [[self.cell(r, c) for c in range(acc.get_n_columns())] for r in range(acc.get_n_rows())]

    def headers(self):
        acc = self._table()
        out = []
        for c in range(acc.get_n_columns()):
            header = acc.get_column_header(c)
            out.append(Node(header, self.program).text if header is not None else acc.get_column_description(c))
        return out

    # Diagnosis.
    def dump(self, depth=0, limit=3000):
        lines = []
        self._dump(lines, depth, limit)
        return "\n".join(lines)

    def _dump(self, lines, depth, limit):
        if len(lines) >= limit:
            return
        try:
            states = self.states
            flags = [s for s in ("showing", "active", "focused", "checked", "selected") if s in states]
            if "enabled" not in states:
                flags.append("disabled")
            text = ""
            acc = self.acc
            if acc.get_text_iface() is not None and _role_key(self.role) != "label":
                text = " text=%r" % self.text[:200]
            lines.append("%s%s %r%s%s" % ("  " * depth, self.role, self.name, text,
                                          " [" + ",".join(flags) + "]" if flags else ""))
            for child in self.children():
                child._dump(lines, depth + 1, limit)
        except GLib.Error as error:
            lines.append("%s<error %s>" % ("  " * depth, error.message))


# --- Simulated peers ---------------------------------------------------------------------

class Peer:
    """A simulated peer program from build/tests, started before the program."""

    def __init__(self, program, *args, ready=None):
        self.program_name = program
        self.args = [str(a) for a in args]
        self.ready = re.compile(ready) if ready else None
        self.process = None
        self.output = None

    def start(self, folder, usb_folder):
        exe = os.path.join(BUILD_DIR, "tests", self.program_name)
        check(os.access(exe, os.X_OK), "no peer program %s (build it first)" % exe)
        args = [a.replace("@DIR@", folder).replace("@USB@", usb_folder or "") for a in self.args]
        # Two peers of the same program (two network cameras) each keep their own output.
        base = os.path.join(os.path.dirname(folder), "peer-%s" % self.program_name)
        self.output, n = base + ".out", 2
        while os.path.exists(self.output):
            self.output, n = "%s-%d.out" % (base, n), n + 1
        env = dict(os.environ, ZV_NETWORK="loopback", QT_QPA_PLATFORM="offscreen")
        with open(self.output, "wb") as out:
            self.process = subprocess.Popen([exe] + args, stdin=subprocess.PIPE, stdout=out, stderr=subprocess.STDOUT,
                                            env=env, preexec_fn=_die_with_parent)
        _log("peer %s %s" % (self.program_name, " ".join(args)))
        self.wait_line(self.ready or re.compile("."), "to be ready")

    def send(self, line, quiet=False):
        """Writes a line to the peer's standard input (sim_controller: "sensor 1"); quiet:
        without a line on the script's standard error."""
        if not quiet:
            _log("peer %s: %s" % (self.program_name, line))
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()

    def lines(self):
        with open(self.output, "rb") as f:
            return f.read().decode(errors="replace").splitlines()

    def wait_line(self, pattern, what=None, timeout=None):
        """The first line of its output that matches, waited for."""
        rx = re.compile(pattern) if isinstance(pattern, str) else pattern

        def look():
            for line in self.lines():
                if rx.search(line):
                    return line
            check(self.process.poll() is None,
                  "peer %s ended (%s): %s" % (self.program_name, self.process.returncode, "\n".join(self.lines())))
            return None
        return _wait(look, "peer %s %s" % (self.program_name, what or "to print %r" % rx.pattern), timeout)

    def stop(self):
        if self.process and self.process.stdin:
            self.process.stdin.close()
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


# --- The program ---------------------------------------------------------------------------

_KEYSYMS = {
    "return": 0xFF0D, "enter": 0xFF0D, "escape": 0xFF1B, "esc": 0xFF1B, "tab": 0xFF09, "backspace": 0xFF08,
    "delete": 0xFFFF, "home": 0xFF50, "end": 0xFF57, "left": 0xFF51, "up": 0xFF52, "right": 0xFF53,
    "down": 0xFF54, "pageup": 0xFF55, "pagedown": 0xFF56, "space": 0x20, "insert": 0xFF63, "menu": 0xFF67,
    "alt": 0xFFE9, "ctrl": 0xFFE3, "control": 0xFFE3, "shift": 0xFFE1,
}
_KEYSYMS.update({"f%d" % n: 0xFFBE + n - 1 for n in range(1, 13)})
# Modifier masks of the X keyboard state.
_MODIFIERS = {"shift": 1, "ctrl": 4, "control": 4, "alt": 8}


def _free_port(kind):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Program:
    """The real zentrova on a temporary program folder (see the module's description)."""

    def __init__(self, job=None, files=None, copy=(), args=(), peers=(), usb_sim=False, env=None,
                 defaults=True):
        self.job = job
        self.defaults = defaults
        self.files = dict(files or {})
        self.copy = list(copy)
        self.args = list(args)
        self.peers = list(peers)
        self.usb_sim = usb_sim
        self.extra_env = dict(env or {})
        self.scratch = None
        self.sanitizer_report = ""
        self.folder = None
        self.home = None
        self.usb_folder = None
        self.process = None
        self._main = None
        self._shots = 0

    # Setting up and tearing down.
    def __enter__(self):
        # The program folder and, beside it, the program's home, temporary and run-time
        # folders and the simulated USB cameras' folder.
        self.scratch = tempfile.mkdtemp(prefix="zv-%s-" % SCRIPT)
        self.folder = os.path.join(self.scratch, "program")
        self.home = os.path.join(self.scratch, "home")
        for path in (self.folder, self.home, os.path.join(self.scratch, "tmp"), os.path.join(self.scratch, "runtime")):
            os.makedirs(path, mode=0o700)
        if self.usb_sim:
            self.usb_folder = os.path.join(self.scratch, "usb")
            os.makedirs(self.usb_folder)
        try:
            for name in ([self.job] if self.job else []) + self.copy:
                self._copy_in(name)
            # The line's files, unless the scenario brings its own: a controller on a loopback
            # address nobody listens on, no devices; and an operator logged in by start-up.
            for name in ("Settings.ini", "IoSetup.ini", "ZentrovaSettings.cfg", "ZVSystem.cfg"):
                if self.defaults and not os.path.exists(self.path(name)) and name not in self.files:
                    self._copy_in(name)
            for name, content in self.files.items():
                self.write(name, content)
            for peer in self.peers:
                peer.start(self.folder, self.usb_folder)
            self.start()
        except BaseException:
            self._diagnose()
            self._teardown()
            raise
        return self

    def __exit__(self, kind, value, tb):
        if kind is not None:
            sys.stderr.write("".join(traceback.format_exception_only(kind, value)))
            self._diagnose()
        self._teardown()
        # In a sanitizer build a fault found in the program (a leak at its end among them)
        # is only written to its standard error: it fails the scenario however the program
        # ended.
        if kind is None and self.sanitizer_report:
            raise ScenarioError("a sanitizer reported on the program:\n%s" % self.sanitizer_report)
        return False

    SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")

    def _read_sanitizer_report(self):
        path = os.path.join(self.scratch, "zentrova.stderr") if self.scratch else None
        if not path or not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            text = f.read().decode(errors="replace")
        first = min((text.find(mark) for mark in self.SANITIZER_MARKS if mark in text), default=-1)
        return text[first:][-8000:] if first >= 0 else ""

    def _teardown(self):
        if self.process and self.process.poll() is None:
            try:
                self.terminate()
            except ScenarioError as error:
                _log(str(error))
                self.process.kill()
                self.process.wait()
        for peer in self.peers:
            peer.stop()
        self.sanitizer_report = self._read_sanitizer_report()
        if os.environ.get("ZV_SCENARIO_KEEP"):
            _log("program folder kept: %s" % self.folder)
            if _session.own_display and sys.stdin.isatty():
                input("Display %s is kept until Enter is pressed. " % _session.display)
        elif self.scratch:
            shutil.rmtree(self.scratch, ignore_errors=True)

    def _copy_in(self, name):
        source = os.path.join(DATA_DIR, name)
        with open(source, "rb") as f:
            content = f.read()
        self.write(os.path.basename(name), content)

    def write(self, name, content):
        """Writes a file into the program folder ("@DIR@" in it becomes the folder's path)."""
        if isinstance(content, str):
            content = content.encode()
        content = content.replace(b"@DIR@", self.folder.encode())
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def environment(self):
        env = dict(os.environ)
        home = self.home
        env.update({
            "ZV_NETWORK": "loopback",
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "ZV_PROGRAM_DIR": self.folder,
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_RUNTIME_DIR": os.path.join(self.scratch, "runtime"),
            "TMPDIR": os.path.join(self.scratch, "tmp"),
            "ZV_GIGE_PORT": str(_free_port(socket.SOCK_DGRAM)),
        })
        # The program finds the accessibility bus through the session bus, as a program on a
        # desktop does (Qt 6.4 stays inactive on a bus named by AT_SPI_BUS_ADDRESS).
        for name in ("QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "QT_STYLE_OVERRIDE",
                     "AT_SPI_BUS_ADDRESS", _INNER):
            env.pop(name, None)
        if self.usb_folder:
            env["ZV_USB_SIM"] = self.usb_folder
        env.update(self.extra_env)
        return env

    def start(self):
        check(os.access(ZENTROVA, os.X_OK), "no program %s (build it first)" % ZENTROVA)
        self._stdout = open(os.path.join(self.scratch, "zentrova.stdout"), "ab")
        self._stderr = open(os.path.join(self.scratch, "zentrova.stderr"), "ab")
        _log("start %s %s in %s" % (ZENTROVA, " ".join(self.args), self.folder))
        self.process = subprocess.Popen([ZENTROVA] + self.args, cwd=self.folder, env=self.environment(),
                                        stdin=subprocess.DEVNULL, stdout=self._stdout, stderr=self._stderr,
                                        preexec_fn=_die_with_parent)
        self._main = None
        self._app = None
        self._main = self.window(role="frame")
        _log("main window %r" % self._main.name)
        # A desktop's window manager activates a new main window; without one, the script does.
        # A dialog that start-up opens over it (the operator login) or a box the program shows
        # at start takes the input instead.
        self._main.activate(or_dialog=True, unless_modal=True)
        self._after_action("start")

    def restart(self, args=None):
        """Starts the program again on the same folder (after the last run ended)."""
        check(self.process is None or self.process.poll() is not None, "the program still runs")
        if args is not None:
            self.args = list(args)
        self.start()

    # The program on the bus.
    @property
    def app(self):
        def look():
            self._check_running()
            desktop = Atspi.get_desktop(0)
            desktop.clear_cache()
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                try:
                    if app is not None and app.get_process_id() == self.process.pid:
                        return app
                except GLib.Error:
                    continue
            return None
        if getattr(self, "_app", None) is None:
            self._app = Node(_wait(look, "the program on the accessibility bus", START_LIMIT), self)
        return self._app

    @property
    def main(self):
        return self._main

    def _check_running(self):
        if self.process.poll() is not None:
            raise ScenarioError("the program ended with status %s" % self.process.returncode)

    def windows(self, showing=True):
        self._check_running()
        out = []
        for w in self.app.children():
            try:
                if not showing or w.showing:
                    out.append(w)
            except GLib.Error as error:
                tolerate(error)
                continue
        return out

    def window(self, role=None, name=None, timeout=None):
        """A top-level window of the program that matches, waited for."""
        want = _role_key(role)

        def look():
            for w in self.windows():
                if (not want or _role_key(w.role) == want) and _name_matches(name, w.name):
                    return w
            return None
        return _wait(look, "a window with " + _describe(role, name), timeout)

    def modal_window(self):
        """The topmost modal window of the program now (a dialog run in its own loop, a
        message box: the program's other windows take no input while it shows), or None."""
        self._check_running()
        areas = _x11.modal_areas(self.process.pid)
        if not areas:
            return None
        windows = self.windows()
        for area in reversed(areas):
            for w in windows:
                try:
                    if w.extents == area:
                        return w
                except GLib.Error as error:
                    tolerate(error)
        return None

    # Windows as the display stacks them (the window manager's work where one runs).
    def _x_window(self, node):
        top = node.window()
        # The area is read again on every try: the window manager may place (frame, move)
        # the window after a first reading, and the X window is then at the new area only.
        # A window shows on the accessibility bus as soon as the program shows it, before
        # the window manager has put it on the display: its title keeps the window beneath
        # from being taken for it meanwhile.
        title = top.name or None
        return _wait(lambda: _x11.window_with_area(self.process.pid, top.extents, title),
                     lambda: "the X window of %r on the display (its windows: %s)" % (top, self._x_windows_told()))

    def _x_windows_told(self):
        """The program's shown windows on the display, each with its title and area."""
        return ", ".join("%r at %r" % (_x11.title(window), area) for window, area in _x11.stacking(self.process.pid))

    def stacked_above(self, upper, lower):
        """Whether the window of the node upper lies above the window of the node lower."""
        up, down = self._x_window(upper), self._x_window(lower)
        order = [window for window, area in _x11.stacking(self.process.pid)]
        return up in order and down in order and order.index(up) > order.index(down)

    def owned_by(self, node, owner):
        """Whether the node's window belongs to the owner's window (a dialog or box the window
        manager keeps over its owner), as the display says now: a scenario waits for it, as
        for any state (the window manager puts a window on the display in its own time)."""
        return _x11.owner(self._x_window(node)) == self._x_window(owner)

    def maximized(self, node):
        """Whether the window manager shows the node's window maximised."""
        return _x11.maximized(self._x_window(node))

    def maximize(self, node, on=True):
        """Maximises the node's window (on=False: restores it) as its title bar's button does,
        and waits until the window manager shows it so and the program has taken the size."""
        check(_x11.window_manager_running(), "maximising a window needs a window manager (ZV_SCENARIO_WM)")
        top = node.window()
        window = self._x_window(top)
        before = top.extents
        _log("%s %r" % ("maximise" if on else "restore", top))
        _x11.maximize(window, on)
        self.wait(lambda: _x11.maximized(window) == on and top.extents != before,
                  "%r to be %s" % (top, "maximised" if on else "restored"))
        self._after_action("maximize" if on else "restore")

    def find(self, role=None, name=None, showing=True, label=None, index=0, timeout=None, **states):
        """A control in any of the program's windows, waited for."""
        def look():
            found = []
            for w in self.windows():
                found += w.find_all(role, name, showing, label, **states)
            return found[index] if len(found) > index else None
        return _wait(look, _describe(role, name, " in the program's windows"), timeout)

    def exists(self, role=None, name=None, showing=True, label=None, **states):
        return any(w.exists(role, name, showing, label, **states) for w in self.windows())

    def wait(self, condition, what="a condition", timeout=None):
        def look():
            self._check_running()
            return condition()
        return _wait(look, what, timeout)

    def wait_reading(self, condition, read_again, what="a read", every=5.0, timeout=None):
        """Until condition() is true, for what a window reads within its own time-out (a tool
        page allows at most a second), which a busy machine can use up before the read ends:
        read_again() has the window read again, as an operator would, every `every` seconds
        while condition() is false."""
        last = [time.monotonic()]
        def look():
            if condition():
                return True
            if time.monotonic() - last[0] >= every:
                _log("read again for %s" % what)
                read_again()
                last[0] = time.monotonic()
            return False
        return self.wait(look, what, timeout)

    # Menus.
    def open_menu(self, *path, bar=None):
        """Opens the menus along the path from the menu bar (bar: the menu bar's node, where
        the caller has found it already); the last one's pop-up."""
        check(path, "no menu path")
        parent = bar or self.main.find(role="menu bar")
        popup = None
        for name in path:
            item = parent.find(role="menu item", name=name)
            item.wait(lambda n: n.enabled, "to be enabled")
            if not self._showing_popup(item):  # the action closes a menu that is open
                item.click("ShowMenu")
            popup = self._wait_popup(item)
            parent = popup
        return popup

    @staticmethod
    def _showing_popup(item):
        for child in item.children():
            if _role_key(child.role) == "popup menu" and child.showing:
                return child
        return None

    def _wait_popup(self, item):
        """The pop-up menu of a menu item, once it shows."""
        return _wait(lambda: self._showing_popup(item), "the pop-up of %r to show" % item)

    def menu(self, *path, bar=None):
        """Chooses the menu item at the end of the path ("File", "Open...") with a click of
        the pointer, as an operator does: the command runs and the menus close."""
        check(len(path) >= 2, "a menu path names a menu and an item")
        popup = self.open_menu(*path[:-1], bar=bar)
        item = popup.find(role="menu item", name=path[-1])
        item.wait(lambda n: n.enabled, "to be enabled")
        item.mouse_click()
        popup.wait_gone()
        return item

    # The pointer's readout in the status bar.
    def status_under_pointer(self, px, py, pattern):
        """Moves the pointer to the screen point and returns the match of the pattern in the
        status bar's text that this position wrote. The pointer first rests on the status bar
        itself until the text is cleared (leaving the picture clears it), so a text written for
        an earlier position, or a move the program has not handled yet, is never taken for this
        one."""
        status = self.main.find(role="status bar", name="Status bar")
        sx, sy, sw, sh = status.extents
        regex = re.compile(pattern)

        def cleared():
            Atspi.generate_mouse_event(sx + sw // 2, sy + sh // 2, "abs")
            return not regex.search(status.description or "")
        self.wait(cleared, "the status bar's readout to clear with the pointer off the picture")

        def read():
            # Two moves: a move to where the pointer already is sends no event.
            Atspi.generate_mouse_event(px + 1, py, "abs")
            Atspi.generate_mouse_event(px, py, "abs")
            return regex.search(status.description or "")
        return self.wait(read, "the status bar's readout under the pointer at %d,%d" % (px, py))

    # Keys.
    def key(self, combination):
        """Presses a key or a combination ("Escape", "ctrl+o", "alt+f", "F10", "a")."""
        parts = [p.strip() for p in combination.split("+")]
        mods = 0
        for p in parts[:-1]:
            check(p.lower() in _MODIFIERS, "unknown modifier %r" % p)
            mods |= _MODIFIERS[p.lower()]
        key = parts[-1]
        sym = _KEYSYMS.get(key.lower(), ord(key.lower()) if len(key) == 1 else None)
        check(sym is not None, "unknown key %r" % key)
        _log("key %s" % combination)
        if mods:
            Atspi.generate_keyboard_event(mods, None, Atspi.KeySynthType.LOCKMODIFIERS)
        try:
            Atspi.generate_keyboard_event(sym, None, Atspi.KeySynthType.SYM)
        finally:
            if mods:
                Atspi.generate_keyboard_event(mods, None, Atspi.KeySynthType.UNLOCKMODIFIERS)
        self._after_action("key-" + combination)

    def press_release(self, press, release):
        """Holds the keys down in the order press gives ("ctrl", "alt", "3") and lets them go
        in the order release gives, as an operator's fingers may."""
        _log("keys down %s, up %s" % ("+".join(press), "+".join(release)))

        def code(key):
            sym = _KEYSYMS.get(key.lower(), ord(key.lower()) if len(key) == 1 else None)
            check(sym is not None, "unknown key %r" % key)
            return _x11.keycode(sym)
        for key in press:
            Atspi.generate_keyboard_event(code(key), None, Atspi.KeySynthType.PRESS)
        for key in release:
            Atspi.generate_keyboard_event(code(key), None, Atspi.KeySynthType.RELEASE)
        self._after_action("keys-" + "+".join(press))

    def type(self, text):
        """Types the text with the keyboard into the focused control."""
        _log("type %r" % text)
        Atspi.generate_keyboard_event(0, text, Atspi.KeySynthType.STRING)
        self._after_action("type")

    # Files of the program folder.
    def path(self, name):
        return os.path.join(self.folder, name)

    def exists_file(self, name):
        return os.path.exists(self.path(name))

    def read_bytes(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def read(self, name, encoding="utf-8"):
        return self.read_bytes(name).decode(encoding, errors="replace")

    def files_now(self, folder=None):
        """Every file below the program folder (or the folder given): relative path -> size."""
        top = folder or self.folder
        out = {}
        for root, dirs, names in os.walk(top):
            rel = os.path.relpath(root, top)
            for n in names:
                p = os.path.join(root, n)
                out[os.path.normpath(os.path.join(rel, n))] = os.path.getsize(p)
        return out

    # The process.
    @property
    def returncode(self):
        return self.process.poll() if self.process else None

    @property
    def stderr(self):
        path = os.path.join(self.scratch, "zentrova.stderr")
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            return f.read().decode(errors="replace")

    def wait_exit(self, timeout=None):
        limit = TIMEOUT if timeout is None else timeout
        try:
            status = self.process.wait(limit)
        except subprocess.TimeoutExpired:
            raise ScenarioError("the program did not end within %.0f s" % limit)
        self._app = None
        _log("program ended with status %s" % status)
        return status

    def terminate(self, timeout=None):
        """SIGTERM (closes the main window as the user would); the exit status."""
        _log("SIGTERM")
        self.process.send_signal(signal.SIGTERM)
        return self.wait_exit(timeout)

    # Pictures.
    def screenshot(self, name, node=None):
        """build/screenshots/<name>.png: the display, or the area of the node given."""
        from PIL import ImageGrab  # python3-pil, installed by scripts/setup
        os.makedirs(SCREENSHOTS, exist_ok=True)
        path = os.path.join(SCREENSHOTS, name + ".png")
        image = ImageGrab.grab(xdisplay=_session.display)
        if node is not None:
            x, y, w, h = node.extents
            if w > 0 and h > 0:
                image = image.crop((max(0, x), max(0, y), x + w, y + h))
        image.save(path)
        _log("screenshot %s" % path)
        return path

    def _after_action(self, what):
        if os.environ.get("ZV_SCENARIO_SHOTS"):
            self._shots += 1
            safe = re.sub(r"[^A-Za-z0-9_.-]+", "_", what)[:40]
            try:
                self.screenshot("%s-%03d-%s" % (SCRIPT, self._shots, safe))
            except Exception as error:  # a picture for watching only
                _log("no screenshot: %s" % error)

    def _diagnose(self):
        """Prints what helps to see why a scenario failed."""
        out = sys.stderr
        out.write("\n===== %s failed: what the program showed =====\n" % SCRIPT)
        try:
            if self.process and self.process.poll() is None:
                for w in self.windows(showing=False):
                    out.write(w.dump() + "\n")
            else:
                out.write("(the program is not running: status %s)\n" % self.returncode)
        except Exception as error:
            out.write("(no accessible tree: %s)\n" % error)
        try:
            out.write("screenshot: %s\n" % self.screenshot("failure-" + SCRIPT))
        except Exception as error:
            out.write("(no screenshot: %s)\n" % error)
        if self.scratch and os.path.isdir(self.scratch):
            out.write("----- %s -----\n" % self.scratch)
            files = self.files_now(self.scratch)
            for name, size in sorted(files.items()):
                out.write("  %s (%d bytes)\n" % (name, size))
            out.write("----- standard error -----\n%s\n" % self.stderr[-20000:])
            for name in sorted(files):
                if name.lower().endswith((".txt", ".log", ".out")):
                    with open(os.path.join(self.scratch, name), "rb") as f:
                        text = f.read()[-10000:].decode(errors="replace")
                    out.write("----- %s -----\n%s\n" % (name, text))
        out.flush()
