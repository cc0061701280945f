#!/usr/bin/env bash
# The monitor's CPU use while it refreshes every 500 ms against the default
# emulated device, with a process selected (both panes refresh on each tick).
#   monitor_cpu.sh [BUILD_DIR] [SECONDS]
# The monitor runs from a folder of its own (its profile is kept beside the
# program, so nothing is written into the build folder), and this script is
# the subreaper of what it starts: the built-in device it detaches becomes this
# script's child, told from anyone else's emulator by its parent.
set -euo pipefail
if [[ "${KINGLET_MONITOR_CPU_REAPER:-}" != "$$" ]]; then
  # Re-run as a child subreaper (PR_SET_CHILD_SUBREAPER, kept across exec).
  exec python3 -c 'import ctypes, os, sys
ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)
os.environ["KINGLET_MONITOR_CPU_REAPER"] = str(os.getpid())
os.execvp("bash", ["bash"] + sys.argv[1:])' "$0" "$@"
fi
build=$(cd "${1:-build/dev}" && pwd)
seconds=${2:-30}
work=$(mktemp -d)
emulator=""
trap 'kill $app $xvfb 2>/dev/null || true; [[ -n "$emulator" ]] && kill "$emulator" 2>/dev/null
      wait 2>/dev/null || true; rm -rf "$work"' EXIT

# The programs beside the monitor are the build's; the monitor is a copy, so
# that the folder it finds itself in (and keeps its profile in) is this one.
mkdir "$work/bin"
for entry in "$build"/bin/*; do
  ln -s "$entry" "$work/bin/"
done
rm "$work/bin/kingletpc"
cp "$build/bin/kingletpc" "$work/bin/kingletpc"
program=$work/bin/kingletpc
profile=$work/bin/kingletpc.ini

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

# This script's child that runs the build's emulator.
for child in $(cat /proc/$$/task/*/children 2>/dev/null); do
  if [[ "$(readlink "/proc/$child/exe" 2>/dev/null)" == "$build/bin/kinglet-emulator" ]]; then
    emulator=$child
  fi
done
[[ -n "$emulator" ]] || { echo "the monitor's emulator is not running" >&2; exit 1; }

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
a0=$(cpu $app); e0=$(cpu "$emulator"); t0=$(date +%s.%N)
sleep "$seconds"
a1=$(cpu $app); e1=$(cpu "$emulator"); t1=$(date +%s.%N)
awk -v a=$((a1 - a0)) -v e=$((e1 - e0)) -v t0="$t0" -v t1="$t1" -v hz="$ticks" 'BEGIN {
  wall = t1 - t0
  printf "monitor:  %.1f%% of one core over %.0f s at a 500 ms refresh\n", 100 * a / hz / wall, wall
  printf "emulated device (agent and kernel): %.1f%% of one core\n", 100 * e / hz / wall
}'
