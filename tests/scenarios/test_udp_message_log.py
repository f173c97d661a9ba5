#!/usr/bin/python3
# The message log of a network camera's image stream, in the running program:
# - with "UDP Debug=1" in IoSetup.ini the camera's stream has its log window among the
#   program's windows on the accessibility bus: hidden (no operation shows it), named with
#   the stream's address and MAC address, a list of the two columns "Timestamp" and
#   "Message" that fills with the stream's lines: the connect line, then, when the camera
#   resets the stream's connection, the reset lines, each stamped with the local time;
# - with "UDP Debug=0" the same camera's stream has no window.
import re
import socket

from zvscenario import Peer, Program, _free_port, check

CAMERA, SERIAL = "127.0.80.2", 8002
STREAM = "%s [00:50:C2:19:%02X:%02X]" % (CAMERA, SERIAL >> 8, SERIAL & 0xFF)
CAPTION = "UDP Socket Message Log"
STAMP = re.compile(r"^(0[1-9]|1[0-2]):[0-5]\d:[0-5]\d (AM|PM)$")


def io_setup(udp_debug):
    return "[Version]\r\n[GigE Cameras]\r\nIP.1=%s\r\nUDP Debug=%d\r\n" % (CAMERA, udp_debug)


def log_windows(p):
    """The program's windows, hidden ones too, that are stream message logs."""
    return [w for w in p.windows(showing=False) if w.name.startswith(CAPTION)]


def streamed(camera, count):
    """Until the camera has been asked for its image stream count times and has sent it the
    program's next command after that (the program has connected its stream by then)."""
    def look():
        lines = [line for line in camera.lines() if line.startswith("command ")]
        streams = [i for i, line in enumerate(lines) if line.startswith("command stream ")]
        return len(streams) >= count and len(lines) > streams[count - 1] + 1
    return look


port = _free_port(socket.SOCK_DGRAM)
control = _free_port(socket.SOCK_STREAM)
camera = Peer("sim_network_camera", "--address", CAMERA, "--discovery-port", port, "--kind", "2",
              "--serial", SERIAL, "--control-port", control)
with Program(files={"IoSetup.ini": io_setup(1)}, peers=[camera], env={"ZV_GIGE_PORT": str(port)}) as p:
    p.wait(streamed(camera, 1), "the camera's image stream connected")
    window = p.wait(lambda: next(iter(log_windows(p)), None), "the stream's message log window")
    check(window.name == "%s - %s" % (CAPTION, STREAM), "the log's caption: %r" % window.name)
    check(len(log_windows(p)) == 1, "one log window for the one stream")
    check(not window.showing, "the log window is hidden")
    check(not any(w.showing for w in log_windows(p)), "no log window shows")
    table = window.find(role="table", name=CAPTION, showing=False)
    check(table.headers() == ["Timestamp", "Message"], "the columns: %r" % table.headers())
    table.wait(lambda t: t.row_count() >= 1, "the connect line")
    first = table.rows()[0]
    check(first[1] == "Connect: %s:%d" % (CAMERA, control), "the connect line: %r" % first)
    check(STAMP.match(first[0]), "the connect line's time stamp: %r" % first[0])

    # The camera resets the stream's connection: its lines join the log after the connect line.
    camera.send("reset")
    camera.wait_line("^stream reset$")
    def reset_logged(t):
        """The reset's two lines, one after the other, after the connect line."""
        messages = [r[1] for r in t.rows()]
        return any(messages[i:i + 2] == ["Connection reset!", "UDP Socket Reset()"] for i in range(1, len(messages)))
    table.wait(reset_logged, "the reset lines after the connect line")
    rows = table.rows()
    check(all(STAMP.match(stamp) for stamp, _ in rows), "every line stamped: %r" % rows)
    check(not window.showing, "the log window is still hidden")
    p.screenshot("udp-message-log-hidden")
    check(p.terminate() == 0, "SIGTERM ends the program cleanly")

    # Without UDP debugging the stream keeps no log and has no window.
    p.write("IoSetup.ini", io_setup(0))
    p.restart()
    p.wait(streamed(camera, 2), "the camera's image stream connected again")
    check(log_windows(p) == [], "no log window without UDP debugging: %r" % p.windows(showing=False))
