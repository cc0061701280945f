#!/usr/bin/env bash
# The activity's two figures in one run: the stress device's boot with its
# activity ready against its boot without (the boot benchmark), and the idle
# emulator's CPU use with the default activity against a still device.
#   activity_figures.sh [BUILD_DIR] [IDLE_SECONDS]
set -euo pipefail
build=${1:-build/dev}
seconds=${2:-30}
here=$(dirname "$0")
"$build/bench/kinglet_emulator_boot_benchmark" --benchmark_filter='stress_arm_5' \
  --benchmark_format=json --benchmark_repetitions=5 --benchmark_report_aggregates_only=true |
  python3 -c '
import json, sys
medians = {b["run_name"]: b["real_time"] for b in json.load(sys.stdin)["benchmarks"]
           if b.get("aggregate_name") == "median"}
plain = medians["bootProfile/stress_arm_5"]
still = medians["bootServedDevice/stress_arm_5_still"]
living = medians["bootServedDevice/stress_arm_5_with_activity"]
print("stress boot: kernel %.2f ms, with services %.2f ms, with services and activity %.2f ms"
      % (plain, still, living))
print("ratio with activity / without: %.2f (at most 2)" % (living / still))'
"$here/idle_cpu.sh" "$build" quillon-arm-5 "$seconds"
