#!/usr/bin/python3
# The scenarios run side by side (ctest -j), and each one's simulated peers listen on fixed
# loopback addresses (a controller on 10001, a printer, a reader...). Two scenarios that name
# the same address take each other's peers or fail to listen, now and then, under load. This
# check fails when an address appears in more than one scenario script, in a script and in
# the program files every scenario is given (data/), or in a helper module at all (every
# script that imports it would share it: the scripts pass their own addresses to the
# helpers). 127.0.0.1 is left out: the scenarios use it only with a port the system hands
# out.
#
#   shared_addresses.py [FOLDER]   checks the scenarios in FOLDER (default: this folder)
#   shared_addresses.py --self-test   shows that the check finds a shared address
import os
import re
import sys
import tempfile

ADDRESS = re.compile(rb"(?<![0-9.])127\.0\.[0-9]{1,3}\.[0-9]{1,3}(?![0-9])")
ANY_PORT = b"127.0.0.1"


def addresses_by_file(folder):
    """{address: set of file names} for the scenario scripts, helper modules and data files."""
    found = {}
    sources = [os.path.join(folder, n) for n in sorted(os.listdir(folder)) if n.endswith(".py")]
    data = os.path.join(folder, "data")
    if os.path.isdir(data):
        for root, _, names in os.walk(data):
            sources += [os.path.join(root, n) for n in sorted(names)]
    for path in sources:
        if os.path.abspath(path) == os.path.abspath(__file__):
            continue
        with open(path, "rb") as f:
            content = f.read()
        for address in set(ADDRESS.findall(content)):
            if address != ANY_PORT:
                found.setdefault(address.decode(), set()).add(os.path.relpath(path, folder))
    return found


def is_helper(name):
    return name.endswith(".py") and not name.startswith("test_")


def shared(folder):
    return {a: files for a, files in addresses_by_file(folder).items()
            if len(files) > 1 or any(is_helper(f) for f in files)}


def report(folder):
    clashes = shared(folder)
    for address in sorted(clashes):
        print("%s is named by %s" % (address, ", ".join(sorted(clashes[address]))))
    return clashes


def self_test():
    with tempfile.TemporaryDirectory() as folder:
        def write(name, text):
            os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
        write("test_a.py", 'line = Line("127.0.50.1")\nother = "127.0.50.12"\n')
        write("test_b.py", 'line = Line("127.0.50.2")\nflood = ("127.0.0.1", PORT)\n')
        write("test_c.py", 'again = ("127.0.0.1", PORT)\n')
        write("data/Settings.ini", "TCP/IP Address=127.0.50.9\r\n")
        if shared(folder):
            print("self-test: distinct addresses reported as shared: %r" % shared(folder))
            return 1
        cases = [("test_d.py", 'line = Line("127.0.50.1")\n', "127.0.50.1"),  # a second script
                 ("helper.py", "DEFAULT = '127.0.50.3'\n", "127.0.50.3"),    # a helper module
                 ("test_e.py", "x = '127.0.50.9:10001'\n", "127.0.50.9")]    # the shared program files
        for name, text, address in cases:
            write(name, text)
            if address not in shared(folder):
                print("self-test: %s in %s not reported" % (address, name))
                return 1
            os.remove(os.path.join(folder, name))
    print("self-test: shared addresses are found")
    return 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    clashes = report(folder)
    if clashes:
        print("%d loopback address(es) named by more than one scenario file: give each scenario "
              "addresses of its own" % len(clashes))
        sys.exit(1)
    print("every loopback address is named by one scenario file only")
