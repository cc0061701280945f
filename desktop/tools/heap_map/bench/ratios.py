#!/usr/bin/env python3
"""Runs the heap map benchmark and prints the analysis and first paint of a
process's 10,000 heap blocks against the time the blocks take to arrive from
the emulated device, both from the same run.

usage: desktop/tools/heap_map/bench/ratios.py build/dev/bench/heap_map_benchmark [options]
"""
import json
import subprocess
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    output = subprocess.run(sys.argv[1:] + ["--benchmark_format=json"], check=True,
                            stdout=subprocess.PIPE, text=True).stdout
    times = {}
    for run in json.loads(output)["benchmarks"]:
        if run.get("run_type", "iteration") != "iteration" or run.get("error_occurred"):
            continue
        ns = run["real_time"] * UNIT_NS[run["time_unit"]]
        times.setdefault(run["name"].split("/")[0], []).append(ns)
    arrive, analyse = times.get("BM_HeapBlocksArrive"), times.get("BM_HeapMapAnalyseAndPaint")
    if not arrive or not analyse:
        sys.exit("not measured: the emulated device could not be reached")
    arrive_ns, analyse_ns = min(arrive), min(analyse)
    print(f"heap blocks arrive: {arrive_ns / 1e6:.2f} ms; analysis and first paint: "
          f"{analyse_ns / 1e6:.2f} ms; ratio {analyse_ns / arrive_ns:.3f}")


if __name__ == "__main__":
    main()
