#!/usr/bin/env python3
"""The cost of a read, before and after: runs the cost mode of two vision_decode binaries
(an older build and this one) corpus by corpus in the same window, one right after the
other (which goes first alternates by corpus, so that a change in the machine's load
weighs on both alike), and prints one table of their figures side by side.

    vision_cost_compare.py BEFORE AFTER [linearFramesPerSymbology=60] [dataMatrixFrames=200]
                           [busyProcesses=processors]

Both binaries draw the same frames (the cost mode's corpora are fixed by their seeds) and
print one row per symbology and corpus: read rates at 50 and 25 ms, misreads, processor
time per frame (every thread of the process over the read and any search it abandoned:
median, p95 and, in newer builds, p99, over every frame, read or not). Each binary runs
twice per corpus: alone, then beside busy processes (one per processor unless given; shell
loops this script starts, the same for both binaries). An older binary without the p99
column is read as well.

Beside each row: the ratio of the processor times (after / before). Below the tables, the
checks of the targets for each corpus (Data Matrix, and all linear symbologies together):
processor time halved on the hard corpora, the rates at 25 ms within 1 point of those at
50 ms (this build's and the older one's), the rates beside busy processes within 2 points
of those alone, no misreads; and against the older build, alone: the rate at 50 ms not
lower, the median and p95 processor time not higher by more than 5 % (the spread between
runs of one binary on a shared machine; ZV_BENCH_REPEAT=3 narrows it).

ZV_BENCH_CORPUS=hard|degraded|clean|overprint limits the run to one corpus; ZV_BENCH_ONLY=text to
the symbologies whose name contains text (as the binaries read it).
"""
import os
import subprocess
import sys
import time

CORPORA = ["hard", "degraded", "clean", "overprint"]


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def parse(text):
    """Rows of the cost table: {(corpus, symbology): dict}."""
    rows = {}
    for line in text.splitlines():
        parts = line.split("|")
        if len(parts) != 3:
            continue
        head = parts[0].split()
        if len(head) < 3 or head[0] not in CORPORA:
            continue
        try:
            n = int(head[-1])
            alone = [float(x) for x in parts[1].split()]
            loaded = [float(x) for x in parts[2].split()]
        except ValueError:
            continue

        def fields(v):
            # 50ms 25ms mis cpu p95 [p99]
            return {"r50": v[0], "r25": v[1], "mis": int(v[2]), "cpu": v[3], "p95": v[4],
                    "p99": v[5] if len(v) > 5 else None}

        rows[(head[0], " ".join(head[1:-1]))] = {"n": n, "alone": fields(alone), "loaded": fields(loaded)}
    return rows


def run(binary, corpus, args, busy):
    """One binary's rows for one corpus: its cost mode run alone, then again beside busy
    processes started here (the same load for either binary: each binary's own load of an
    older build shared its memory with the benchmark, a cost of its own), both runs with
    the binary's own load switched off. The rows' loaded columns are the second run's."""
    env = dict(os.environ, ZV_BENCH_CORPUS=corpus, ZV_NETWORK="loopback")
    cmd = [binary, "cost"] + (args[:2] + ["0"])
    t0 = time.time()
    before = load()
    rows = parse(subprocess.run(cmd, env=env, check=True, capture_output=True, text=True).stdout)
    if busy > 0:
        spinners = [subprocess.Popen(["/bin/sh", "-c", "while :; do :; done"]) for _ in range(busy)]
        try:
            time.sleep(0.3)  # the load spreads over the processors
            loaded = parse(subprocess.run(cmd, env=env, check=True, capture_output=True, text=True).stdout)
        finally:
            for p in spinners:
                p.kill()
            for p in spinners:
                p.wait()
        for key, row in rows.items():
            if key in loaded:
                row["loaded"] = loaded[key]["alone"]
    return rows, "%.0f s, load %s -> %s" % (time.time() - t0, before, load())


def ratio(a, b):
    return "%5.2f" % (a / b) if b > 0 else "    -"


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    before_bin, after_bin = sys.argv[1], sys.argv[2]
    args = sys.argv[3:]
    args += ["60", "200"][len(args):]
    busy = int(args[2]) if len(args) > 2 else os.cpu_count()
    corpora = CORPORA
    if os.environ.get("ZV_BENCH_CORPUS"):
        corpora = [os.environ["ZV_BENCH_CORPUS"]]
    before, after, notes = {}, {}, []
    for i, corpus in enumerate(corpora):
        order = [("before", before_bin, before), ("after", after_bin, after)]
        if i % 2:
            order.reverse()
        for name, binary, into in order:
            rows, note = run(binary, corpus, args, busy)
            into.update(rows)
            notes.append("%-8s %-6s %s" % (corpus, name, note))
            print("  ran " + notes[-1], file=sys.stderr, flush=True)

    print("before: %s\nafter:  %s" % (before_bin, after_bin))
    print("Runs (corpus, binary, seconds, load average 1/5/15 min at start -> end):")
    for n in notes:
        print("  " + n)
    for part, title in (("alone", "alone"), ("loaded", "beside %d busy processes" % busy)):
        print()
        print("Processor time per frame, ms (median / p95 over every frame at 50 ms) and read rates, %s:" % title)
        print("%-8s %-22s %4s | %-33s | %-33s | %-11s" % ("corpus", "symbology", "n", "before: 50ms  25ms mis   cpu   p95",
                                                          "after:  50ms  25ms mis   cpu   p95", "after/before"))
        for key in sorted(after, key=lambda k: (CORPORA.index(k[0]), k[1] != "Data Matrix", k[1] == "all linear")):
            a = after[key]
            b = before.get(key)
            x = a[part]
            cell_a = "%11.1f %5.1f %3d %5.2f %5.2f" % (x["r50"], x["r25"], x["mis"], x["cpu"], x["p95"])
            if b is None:
                cell_b, rat = "%33s" % "-", ""
            else:
                y = b[part]
                cell_b = "%11.1f %5.1f %3d %5.2f %5.2f" % (y["r50"], y["r25"], y["mis"], y["cpu"], y["p95"])
                rat = "%s %s" % (ratio(x["cpu"], y["cpu"]), ratio(x["p95"], y["p95"]))
                if b["n"] != a["n"]:
                    rat += "  (before n %d)" % b["n"]
            print("%-8s %-22s %4d | %s | %s | %s" % (key[0], key[1], a["n"], cell_b, cell_a, rat))

    print()
    # The targets are the corpora's: Data Matrix, and the linear symbologies together (one
    # symbology's 60 frames move its rate by 1.7 points a frame).
    print("Targets (this build; per corpus: Data Matrix, all linear):")
    checks = []
    for key, a in after.items():
        corpus, name = key
        if name not in ("Data Matrix", "all linear"):
            continue
        b = before.get(key)
        al, lo = a["alone"], a["loaded"]
        if corpus == "hard" and b is not None:
            for f in ("cpu", "p95"):
                checks.append((a["alone"][f] <= 0.5 * b["alone"][f],
                               "%s %s: %s %.2f ms, before %.2f ms (x%.2f)" % (corpus, name, f, al[f], b["alone"][f],
                                                                            al[f] / b["alone"][f] if b["alone"][f] else 0)))
        checks.append((al["r25"] >= al["r50"] - 1.0,
                        "%s %s: 25 ms %.1f %% vs 50 ms %.1f %%" % (corpus, name, al["r25"], al["r50"])))
        if b is not None:
            checks.append((al["r25"] >= b["alone"]["r50"] - 1.0,
                           "%s %s: 25 ms %.1f %% vs the older build's 50 ms %.1f %%" % (corpus, name, al["r25"],
                                                                                    b["alone"]["r50"])))
        for f in ("r50", "r25"):
            checks.append((lo[f] >= al[f] - 2.0,
                           "%s %s: loaded %s %.1f %% vs alone %.1f %%" % (corpus, name, f[1:] + " ms", lo[f], al[f])))
        if b is not None:
            checks.append((al["r50"] >= b["alone"]["r50"],
                           "%s %s: 50 ms %.1f %% vs the older build's %.1f %%" % (corpus, name, al["r50"],
                                                                               b["alone"]["r50"])))
            for f in ("cpu", "p95"):
                checks.append((al[f] <= 1.05 * b["alone"][f],
                               "%s %s: %s %.2f ms vs the older build's %.2f ms" % (corpus, name, f, al[f],
                                                                                  b["alone"][f])))
        checks.append((al["mis"] + lo["mis"] == 0, "%s %s: misreads %d alone, %d loaded" % (corpus, name, al["mis"],
                                                                                           lo["mis"])))
    met = sum(1 for ok, _ in checks if ok)
    print("  %d of %d checks met" % (met, len(checks)))
    for ok, text in checks:
        print("  %-6s %s" % ("met" if ok else "MISSED", text))
    return 0


if __name__ == "__main__":
    sys.exit(main())
