#!/usr/bin/env python3
"""Runs the platman stream benchmark and prints each figure as a ratio
against its baseline from the same run. The benchmarks' repetitions are
interleaved at random so that a change in the machine's load falls on all of
them alike, and each figure compares medians.

usage: platman/bench/ratios.py build/dev/bench/platman_stream_bench [benchmark options]
"""
import json
import statistics
import subprocess
import sys

FIGURES = [
    # (what, measured, baseline, how the ratio is read, limit)
    ("32 MiB device-to-desktop throughput", "BM_Bulk/{}", "BM_Bulk/Plain", "throughput", 0.80),
    ("12-byte request, 4-byte reply round trip", "BM_RoundTrip/{}", "BM_RoundTrip/Plain", "time", 1.5),
    ("65,536 records of 552 bytes, one per receive", "BM_RecordsPerRecord/{}",
     "BM_RecordsOneReceive/{}", "time", 2.0),
]
DEVICE_ENDS = ["Emulator", "InProcess"]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    options = ["--benchmark_format=json", "--benchmark_enable_random_interleaving=true"]
    if not any(a.startswith("--benchmark_repetitions") for a in sys.argv[2:]):
        options.append("--benchmark_repetitions=9")
    output = subprocess.run(sys.argv[1:] + options, check=True,
                            stdout=subprocess.PIPE, text=True).stdout
    times = {}
    for run in json.loads(output)["benchmarks"]:
        if run.get("run_type", "iteration") == "iteration":
            name = run["name"].removesuffix("/real_time")
            if not run.get("error_occurred"):
                times.setdefault(name, []).append(run["real_time"])
    failed = False
    for (what, measured, baseline, kind, limit), end in (
            (f, e) for e in DEVICE_ENDS for f in FIGURES):
        measured, baseline = measured.format(end), baseline.format(end)
        what = f"{what} [{end}]"
        if measured not in times or baseline not in times:
            print(f"{what}: not measured")
            failed = True
            continue
        m = statistics.median(times[measured])
        b = statistics.median(times[baseline])
        if kind == "throughput":
            ratio = b / m
            ok = ratio >= limit
            print(f"{what}: {ratio:.2f} of plain loopback TCP (needs >= {limit:.2f})"
                  f" {'ok' if ok else 'FAILS'}")
        else:
            ratio = m / b
            ok = ratio <= limit
            print(f"{what}: {ratio:.2f} x {baseline} (needs <= {limit:.2f})"
                  f" {'ok' if ok else 'FAILS'}")
        failed |= not ok
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
