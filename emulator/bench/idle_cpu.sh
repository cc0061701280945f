#!/usr/bin/env bash
# The emulator's CPU use while it serves a device that no one asks anything:
# two devices of the profile booted as the Platform Manager starts a built-in
# one, side by side over the same SECONDS after they listen, one still
# (--activity off, the baseline) and one living its profile's activity.
# Prints the share of one core of each (CPU time of all their threads, from
# /proc/PID/task/*/schedstat) and the ratio of the living one to the still one.
#   idle_cpu.sh [BUILD_DIR] [PROFILE] [SECONDS]
set -euo pipefail
build=${1:-build/dev}
profile=${2:-quillon-arm-5}
seconds=${3:-30}
work=$(mktemp -d "${TMPDIR:-/tmp}/kinglet-idle-cpu-XXXXXX")
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"' EXIT

start_device() { # name activity
  mkdir -p "$work/$1"
  "$build/bin/kinglet-emulator" --profile "$profile" --state-dir "$work/$1/storage" \
    --token-file "$work/$1/token" --address-file "$work/$1/address" --idle-exit 0 \
    --activity "$2" >"$work/$1/emulator.log" 2>&1 &
  pids+=($!)
}
wait_listening() { # name
  for _ in $(seq 1 400); do
    [[ -s "$work/$1/address" ]] && return 0
    sleep 0.05
  done
  cat "$work/$1/emulator.log"
  exit 1
}
# Nanoseconds on a CPU of every thread of the process.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ sum += $1 } END { printf "%d", sum }'; }

start_device still off
start_device living on
wait_listening still
wait_listening living
sleep 1

still_start=$(cpu_ns "${pids[0]}")
living_start=$(cpu_ns "${pids[1]}")
sleep "$seconds"
still_used=$(( $(cpu_ns "${pids[0]}") - still_start ))
living_used=$(( $(cpu_ns "${pids[1]}") - living_start ))
awk -v still="$still_used" -v living="$living_used" -v s="$seconds" -v p="$profile" 'BEGIN {
  printf "emulator idle (%s) over %d s: still %.4f %% of one core (%.1f ms), living %.4f %% (%.1f ms)\n",
    p, s, 100 * still / 1e9 / s, still / 1e6, 100 * living / 1e9 / s, living / 1e6
  if (still > 0) printf "ratio living / still: %.2f\n", living / still
  else printf "ratio living / still: n/a (the still device used no CPU time)\n"
  printf "living share of the 2 %% budget: %.4f\n", (100 * living / 1e9 / s) / 2
}'
