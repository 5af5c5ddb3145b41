#!/usr/bin/env python3
"""Profiles one whole wsread conversion and gives its CPU time per input byte by layer.

    bench/profile_layers.py [--format F] [--perf-data FILE] WSREAD DOCUMENT [OPTION]...

Runs `perf record` (timer sampling) on `WSREAD -q -t F OPTION... DOCUMENT` with the output to
/dev/null, then groups the samples' own time by layer: the module, the lean output routines,
the listener (with the code page and the playing of blocks), the renderer (with its escaping),
the output (the converter's stream buffer), the handoff between the two threads, start-up
(the dynamic loader), C and C++ library string and stream functions, the kernel, and the rest.
Each figure is ns per input byte of the process's CPU time, both threads together, and the
two threads are shown apart. A measurement tool, not a test.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

LAYERS = ["module", "routines", "listener", "renderer", "output", "handoff", "startup",
          "libc", "kernel", "other"]

RENDERER = re.compile(r"Renderer|render|Escaped|codePointCount|appendUtf8|nextCodePoint|"
                      r"Surveyor|placeWord|TraceWriter")
LISTENER = re.compile(r"Listener|replayBlock|playCall|cp437|Cp437|symbolFont|Item")
HANDOFF = re.compile(r"BlockPipeline|InlineBlocks|pthread|futex|condition_variable|mutex|"
                     r"__lll_|sched|schedule|finish_task_switch|try_to_wake_up")


def layer(dso, symbol):
    if "ld-linux" in dso:
        return "startup"
    if os.path.basename(dso).startswith("libwsread.so"):
        return "module"
    if symbol.startswith("lean") or "LeanRoutines" in symbol:
        return "routines"
    if HANDOFF.search(symbol):
        return "handoff"
    if "FdOutput" in symbol or "AtomicFile" in symbol:
        return "output"
    if LISTENER.search(symbol):
        return "listener"
    if RENDERER.search(symbol):
        return "renderer"
    if dso == "[kernel.kallsyms]":
        return "kernel"
    if dso.startswith("libc.so") or dso.startswith("libstdc++"):
        return "libc"
    return "other"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--format", default="text")
    parser.add_argument("--frequency", default="5000")
    parser.add_argument("--perf-data")
    parser.add_argument("wsread")
    parser.add_argument("document")
    parser.add_argument("options", nargs=argparse.REMAINDER)
    args = parser.parse_args()

    data = args.perf_data
    if not data:
        with tempfile.NamedTemporaryFile(suffix=".perf", delete=False) as scratch:
            data = scratch.name
    command = [args.wsread, "-q", "-t", args.format] + args.options + [args.document]
    with open(os.devnull, "wb") as null:
        subprocess.run(["perf", "record", "-q", "-F", args.frequency, "-o", data, "--"] + command,
                       stdout=null, stderr=subprocess.DEVNULL, check=True)
    report = subprocess.run(
        ["perf", "report", "-i", data, "--no-children", "--sort", "pid,dso,sym", "-g", "none",
         "--stdio", "--show-total-period"],
        capture_output=True, text=True, check=True).stdout
    if not args.perf_data:
        os.unlink(data)

    line = re.compile(r"^\s*([\d.]+)%\s+(\d+)\s+(\d+):\S+\s+(\S+)\s+\[.\]\s+(.*)$")
    by_thread = {}
    total = 0
    for text in report.splitlines():
        m = line.match(text)
        if not m:
            continue
        period = int(m.group(2))
        thread = int(m.group(3))
        group = layer(m.group(4), m.group(5).strip())
        by_thread.setdefault(thread, dict.fromkeys(LAYERS, 0))[group] += period
        total += period
    if total == 0:
        sys.exit("no samples")
    size = os.path.getsize(args.document)
    threads = sorted(by_thread, key=lambda t: -sum(by_thread[t].values()))
    print("ns per byte of %s (%d bytes), %s, CPU %.1f ms" %
          (args.document, size, args.format, total / 1e6))
    print("%-10s %8s" % ("thread", "total") + "".join("%9s" % name for name in LAYERS))
    rows = [("all", {name: sum(by_thread[t][name] for t in threads) for name in LAYERS})]
    rows += [("tid %d" % t, by_thread[t]) for t in threads if sum(by_thread[t].values()) > 0]
    for name, groups in rows:
        print("%-10s %8.2f" % (name, sum(groups.values()) / size) +
              "".join("%9.2f" % (groups[g] / size) for g in LAYERS))


if __name__ == "__main__":
    main()
