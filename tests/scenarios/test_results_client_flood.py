#!/usr/bin/python3
# 1,100 TCP results clients at once against the program with the usual limit of 1,024 open
# descriptors: the program keeps running and its window answers, clients beyond the
# server's limit are refused with a line in the log, and once they have gone a new client
# is taken again. Without the limit the program ran out of descriptors and aborted.
import os
import resource
import socket
import time

from zvscenario import DATA_DIR, Program, _free_port, check

CLIENTS = 1100
PORT = _free_port(socket.SOCK_STREAM)

with open(os.path.join(DATA_DIR, "ZentrovaSettings.cfg")) as f:
    config = f.read()
config += "\n[TCPResults]\nEnable=1\nLogConfig=1\nServerPortNo=%d\n" % PORT

# The program starts with the descriptor limit of a usual session; this script needs more
# than the clients it opens, so it raises its own limit again once the program runs.
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
check(hard == resource.RLIM_INFINITY or hard >= CLIENTS + 200, "the hard descriptor limit is too low: %d" % hard)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(1024, hard), hard))
with Program(files={"ZentrovaSettings.cfg": config}) as p:
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, CLIENTS + 1024), hard))
    p.main.find(role="page tab", name="Log").click()
    log = p.main.find(role="list", name="Log")
    log.wait(lambda n: any('TCP connection enabled on port "%d".' % PORT in line for line in n.items()),
             "the results server to listen")

    clients = []
    for _ in range(CLIENTS):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.settimeout(60)
        s.connect(("127.0.0.1", PORT))
        clients.append(s)

    log.wait(lambda n: any(line.startswith("TCP client refused (IP Address: 127.0.0.1): 64 clients are connected")
                           for line in n.items()), "the first refused client in the log")
    # Refused clients are closed by the program: they read the end of their stream.
    refused = 0
    for s in clients[-100:]:
        s.settimeout(60)
        try:
            refused += s.recv(1) == b""
        except (ConnectionResetError, socket.timeout):
            refused += 1
    check(refused == 100, "the last 100 clients closed by the program: %d" % refused)
    check(p.process.poll() is None, "the program still runs")
    # The window answers: the Camera tab can be chosen.
    p.main.find(role="page tab", name="Camera").click()
    p.main.find(role="page tab", name="Log").click()

    for s in clients:
        s.close()
    log.wait(lambda n: any("more TCP clients were refused while the server was full." in line for line in n.items()),
             "the count of refused clients once a place is free")
    log.wait(lambda n: sum(line.startswith("Client ") and "disconnected" in line for line in n.items()) >= 64,
             "the accepted clients to leave", timeout=120)

    # A new client is taken again.
    count = sum(line.startswith("Client ") and " connected" in line for line in log.items())
    late = socket.create_connection(("127.0.0.1", PORT), timeout=60)
    log.wait(lambda n: sum(line.startswith("Client ") and " connected" in line for line in n.items()) > count,
             "a new client accepted after the flood")
    late.close()
    p.menu("File", "Exit")
    check(p.wait_exit() == 0, "the program ends with status 0")
