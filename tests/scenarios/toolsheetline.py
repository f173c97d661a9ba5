# What the tool-sheet scenarios share beside the camera's job (cameraline): the settings
# with a TCP results server on a free port, its client, and the reads of the simulated
# camera's pictures at that client.
import os
import socket

from cameraline import fire
from zvscenario import DATA_DIR, _free_port

PORT = _free_port(socket.SOCK_STREAM)


def results_config(external_only=True):
    """The settings with the TCP results server on PORT: camera 1's reads as 1:P:TEXT or 1:F:;
    with external_only, only the reads of triggered pictures."""
    with open(os.path.join(DATA_DIR, "ZentrovaSettings.cfg")) as f:
        return f.read() + ("\n[TCPResults]\nEnable=1\nLogConfig=1\nServerPortNo=%d\n"
                           "Camera.1.PassResult=[CameraNum]:P:[ReadResult][x0d]\n"
                           "Camera.1.FailResult=[CameraNum]:F:[x0d]\nCamera.1.ExternalDecodesOnly=%d\n"
                           % (PORT, 1 if external_only else 0))


def connect_client(p):
    """Waits for the results server to listen (its log line) and connects the client."""
    p.main.find(role="page tab", name="Log").click()
    log = p.main.find(role="list", name="Log")
    log.wait(lambda n: any('TCP connection enabled on port "%d".' % PORT in line for line in n.items()),
             "the results server to listen")
    return Client(log)


def taken_clients(log):
    """How many TCP clients the program's log says it has taken."""
    return sum(line.startswith("Client ") and " connected" in line for line in log.items())


def connect_taken(log, port):
    """A connection to the results server on the port, once the program has taken it: until
    it logs the client, the connection is only queued and results sent meanwhile reach no
    one."""
    before = taken_clients(log)
    sock = socket.create_connection(("127.0.0.1", port), timeout=60)
    log.wait(lambda n: taken_clients(n) > before, "the program to take the results client")
    return sock


class Client:
    """The TCP results client: the lines the program sends it."""

    def __init__(self, log):
        self.sock = connect_taken(log, PORT)
        self.sock.setblocking(False)
        self.data = b""

    def lines(self):
        try:
            while True:
                chunk = self.sock.recv(4096)
                if not chunk:
                    break
                self.data += chunk
        except BlockingIOError:
            pass
        return self.data.decode(errors="replace").split("\r")[:-1]


def read_result(p, camera, client, text=""):
    """The client's line for the camera's next picture (of the code when text is given)."""
    before = len(client.lines())
    fire(p, camera, text)
    p.wait(lambda: len(client.lines()) > before, "the result at the TCP client")
    return client.lines()[before]


