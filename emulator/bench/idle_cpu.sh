#!/usr/bin/env bash
# The emulator's CPU use while it serves a device that no one asks anything:
# a device booted as the Platform Manager starts a built-in one, sampled from
# /proc over SECONDS after it is listening. Prints the share of one core.
#   idle_cpu.sh [BUILD_DIR] [PROFILE] [SECONDS]
set -euo pipefail
build=${1:-build/dev}
profile=${2:-quillon-arm-5}
seconds=${3:-20}
work=$(mktemp -d)
trap 'kill "$emulator" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/bin/kinglet-emulator" --profile "$profile" --state-dir "$work/storage" \
  --token-file "$work/token" --address-file "$work/address" --idle-exit 0 \
  >"$work/emulator.log" 2>&1 &
emulator=$!
for _ in $(seq 1 400); do
  [[ -s "$work/address" ]] && break
  sleep 0.05
done
[[ -s "$work/address" ]] || { cat "$work/emulator.log"; exit 1; }
sleep 1

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
start=$(cpu "$emulator")
sleep "$seconds"
end=$(cpu "$emulator")
awk -v used=$((end - start)) -v ticks="$ticks" -v s="$seconds" -v p="$profile" \
  'BEGIN { printf "emulator idle (%s): %.2f %% of one core over %d s\n", p, 100 * used / ticks / s, s }'
