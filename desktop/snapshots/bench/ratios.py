#!/usr/bin/env python3
"""Runs the snapshot benchmark and prints, from the same run: saving a snapshot
of the stress profile against reading its lists, a diff of two such snapshots
(in memory, and with both files read first) against the same reading, and the
history's share of a core at a 500 ms refresh (the CPU time of one refresh's
history points over 500 ms).

usage: desktop/snapshots/bench/ratios.py build/dev/bench/snapshot_benchmark [options]
"""
import json
import subprocess
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
REFRESH_NS = 500e6


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    output = subprocess.run(sys.argv[1:] + ["--benchmark_format=json"], check=True,
                            stdout=subprocess.PIPE, text=True).stdout
    real, cpu = {}, {}
    for run in json.loads(output)["benchmarks"]:
        if run.get("run_type", "iteration") != "iteration" or run.get("error_occurred"):
            continue
        name = run["name"].split("/")[0]
        real.setdefault(name, []).append(run["real_time"] * UNIT_NS[run["time_unit"]])
        cpu.setdefault(name, []).append(run["cpu_time"] * UNIT_NS[run["time_unit"]])
    needed = ["BM_ReadEveryList", "BM_SaveSnapshot", "BM_DiffInMemory", "BM_DiffSnapshots",
              "BM_HistoryRefresh"]
    if any(name not in real for name in needed):
        sys.exit("not measured: the emulated device could not be reached")
    read, save, diff, diff_files = (min(real[name]) for name in needed[:4])
    history_cpu = min(cpu["BM_HistoryRefresh"])
    print(f"read every list: {read / 1e6:.2f} ms; save a snapshot: {save / 1e6:.2f} ms "
          f"(ratio {save / read:.3f})")
    print(f"diff of two snapshots: {diff / 1e6:.2f} ms (ratio {diff / read:.3f} of reading); "
          f"with both files read first, as kinglet diff: {diff_files / 1e6:.2f} ms "
          f"(ratio {diff_files / read:.3f})")
    print(f"history per refresh: {history_cpu / 1e3:.1f} us of CPU, "
          f"{100 * history_cpu / REFRESH_NS:.3f} % of a core at a 500 ms refresh")


if __name__ == "__main__":
    main()
