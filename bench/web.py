#!/usr/bin/python3
"""The echo plug-in against civetweb's own mg_websocket_write echo, served by one web-host in one run.

The client (bench/web/web-bench) lets the two paths take turns on one machine: 0.1 s slices for
throughput, message by message (round four connections per path) for latency. The table gives the
median over the runs for each path and the ratio plug-in / reference. Targets: throughput ratio at
least 1.3 for 64-byte and 1.0 for 32 KiB messages, latency ratio at most 0.8 (the plug-in sends a
small reply in one write, the reference header and payload in two). The host's standard output
(one line per frame from the plug-in) goes to a pipe that is read and discarded; that line, written
through the one shared stream by every connection's thread, is all the plug-in does beyond the
reference. Nothing here fails on a time.
"""
import argparse
import pathlib
import statistics
import subprocess
import sys

SOURCE = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(SOURCE / "web" / "host"))
import host_process  # noqa: E402

PLUGIN, REFERENCE = "/echo", "/reference"


def measure(client, port, mode, size, connections, seconds):
    """{path: messages per second or median microseconds} from one client run over both paths."""
    out = subprocess.run([str(client), str(port), mode, str(size), str(connections), str(seconds), PLUGIN, REFERENCE],
                         capture_output=True, text=True, timeout=seconds * 20 + 30)
    if out.returncode != 0:
        raise RuntimeError(f"web-bench {mode} {size}: {out.stderr.strip()}")
    key = "messages_per_second" if mode == "throughput" else "median_us"
    values = {}
    for line in out.stdout.splitlines():
        path, *fields = line.split()
        values[path] = float(dict(f.split("=") for f in fields)[key])
    return values


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, type=pathlib.Path)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=2.0, help="per path and run")
    parser.add_argument("--connections", type=int, default=8)
    args = parser.parse_args()
    build = args.build.resolve()
    client = build / "bench" / "web" / "web-bench"

    # name, mode, size, connections, unit, target: the ratio at least (True) or at most (False) this
    benches = [
        (f"throughput, 64 B, {args.connections} conn.", "throughput", 64, args.connections, "msg/s", (True, 1.3)),
        (f"throughput, 32 KiB, {args.connections} conn.", "throughput", 32 * 1024, args.connections, "msg/s",
         (True, 1.0)),
        ("latency, 64 B, one in flight", "latency", 64, 4, "us", (False, 0.8)),
    ]
    print(f"web: echo plug-in ({PLUGIN}) vs mg_websocket_write ({REFERENCE}); "
          f"median of {args.runs} runs of {args.seconds:g} s per path")
    rows = []
    host_bin, plugin = build / "web" / "host" / "web-host", build / "web" / "echo" / "echo.so"
    with host_process.Host(host_bin, plugin, discard_stdout=True) as host:
        for name, mode, size, connections, unit, (at_least, target) in benches:
            runs = [measure(client, host.port, mode, size, connections, args.seconds) for _ in range(args.runs)]
            ours = statistics.median(r[PLUGIN] for r in runs)
            theirs = statistics.median(r[REFERENCE] for r in runs)
            ratio = ours / theirs
            goal = f"{'>=' if at_least else '<='} {target:g}"
            met = ratio >= target if at_least else ratio <= target
            rows.append((name, ours, theirs, unit, ratio, goal, met))
        host.stop()
    print(f"{'benchmark':<32} {'plug-in':>11} {'reference':>11}  unit   ratio  target")
    for name, ours, theirs, unit, ratio, goal, met in rows:
        print(f"{name:<32} {ours:>11.1f} {theirs:>11.1f}  {unit:<5} {ratio:6.3f}  {goal} {'met' if met else 'not met'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
