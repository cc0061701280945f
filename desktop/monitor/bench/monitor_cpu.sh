#!/usr/bin/env bash
# The monitor's CPU use while it refreshes every 500 ms against the default
# emulated device, with a process selected (both panes refresh on each tick).
#   monitor_cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=${1:-build/dev}
seconds=${2:-30}
program=$build/bin/kingletpc
work=$(mktemp -d)
profile=$build/bin/kingletpc.ini
# The built-in device outlives the monitor: it is stopped at the end.
trap 'kill $app $xvfb 2>/dev/null || true; "$build/bin/kinglet" device stop >/dev/null 2>&1 || true
      rm -f "$profile"; rm -rf "$work"' EXIT

export XDG_CONFIG_HOME=$work/config
export XDG_STATE_HOME=$work/state
mkdir -p "$XDG_CONFIG_HOME/kinglet"
echo '{"devices": [{"name": "Quillon", "emulator": {"profile": "quillon-arm-5"}}]}' \
  > "$XDG_CONFIG_HOME/kinglet/devices.json"
printf '[Common]\r\nUpdate Speed=500\r\nDefault View=32771\r\n' > "$profile"

display=:$(( 90 + RANDOM % 100 ))
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
export DISPLAY=$display
"$program" >"$work/kingletpc.log" 2>&1 &
app=$!
sleep 3
kill -0 $app || { cat "$work/kingletpc.log"; exit 1; }
xdotool key F10; sleep 1.5; xdotool key Return
for _ in $(seq 1 120); do
  [[ "$(xdotool search --name 'Connected to' 2>/dev/null | head -1)" != "" ]] && break
  sleep 0.25
done
sleep 2
xdotool mousemove 60 132 click 1
sleep 3
kill -0 $app || { cat "$work/kingletpc.log"; exit 1; }

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
emulator=$(sed -n 2p "$XDG_STATE_HOME/kinglet/devices/Quillon/address")
a0=$(cpu $app); e0=$(cpu "$emulator"); t0=$(date +%s.%N)
sleep "$seconds"
a1=$(cpu $app); e1=$(cpu "$emulator"); t1=$(date +%s.%N)
awk -v a=$((a1 - a0)) -v e=$((e1 - e0)) -v t0="$t0" -v t1="$t1" -v hz="$ticks" 'BEGIN {
  wall = t1 - t0
  printf "monitor:  %.1f%% of one core over %.0f s at a 500 ms refresh\n", 100 * a / hz / wall, wall
  printf "emulated device (agent and kernel): %.1f%% of one core\n", 100 * e / hz / wall
}'
