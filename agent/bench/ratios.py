#!/usr/bin/env python3
"""Runs the agent benchmark and prints the agent's cost per record against
the platman stream's raw cost per record of the same size, from the same run.

usage: agent/bench/ratios.py build/dev/bench/kinglet_agent_bench [benchmark options]
"""
import json
import subprocess
import sys

FIGURES = [
    # (what, agent benchmark, raw benchmark of the same record size)
    ("process list, default profile (1156-byte records)", "BM_AgentProcessList",
     "BM_RawRecords/1156/16"),
    ("whole memory map, stress profile (552-byte records)", "BM_AgentWholeMemoryMap",
     "BM_RawRecords/552/4096"),
]

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    output = subprocess.run(sys.argv[1:] + ["--benchmark_format=json"], check=True,
                            stdout=subprocess.PIPE, text=True).stdout
    runs = {}
    for run in json.loads(output)["benchmarks"]:
        if run.get("run_type", "iteration") != "iteration" or run.get("error_occurred"):
            continue
        per_record = run["real_time"] * UNIT_NS[run["time_unit"]] / run["records"]
        runs.setdefault(run["name"], []).append((per_record, run["records"]))
    missing = False
    for what, agent, raw in FIGURES:
        if agent not in runs or raw not in runs:
            print(f"{what}: not measured ({agent if agent not in runs else raw} did not run)")
            missing = True
            continue
        agent_ns, records = min(runs[agent])
        raw_ns, _ = min(runs[raw])
        own = agent_ns - raw_ns
        print(f"{what}: {records:.0f} records, {agent_ns / 1000:.2f} us per record "
              f"= {agent_ns / raw_ns:.2f} x the raw stream ({raw_ns / 1000:.2f} us); "
              f"the agent's own share {own / 1000:.2f} us per record")
    sys.exit(1 if missing else 0)


if __name__ == "__main__":
    main()
