#!/usr/bin/env bash
# Drives the real kingletpc on the X display it is given: connects to a built-in
# emulated device through the choose dialog, shows the processes and each
# detail kind, lets the refresh timer run, disconnects; keeps a screenshot of
# each state in the artefact folder. Fails when the window does not reach a
# state (its title tells whether it is connected).
#   monitor_session.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
program=$1
artefacts=$2
source "$(dirname "$0")/session_helpers.sh"
# The monitor keeps its profile beside the program: start from a known one
# with a fast refresh, and leave none behind.
start_session "Update Speed=500" "Default View=32771"
start_program "$artefacts/kingletpc.log"
shot 01-disconnected

xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key F10                      # Connect to Device: the choose dialog
sleep 1.5
shot_window 02-choose-device "Select a Windows CE Device" 
xdotool key Return                   # the first device
wait_title "Windows CE Kinglet Monitor - Connected to *" 60
sleep 2
xdotool mousemove 60 132 click 1     # select a process: the lower pane shows its threads
sleep 2
shot 03-processes-and-threads

# Open the Target menu (it fills Active Devices from the device) and close it.
xdotool mousemove 195 12 click 1
sleep 1.5
xdotool key Escape
sleep 0.5
kill -0 "$app" || { echo "kingletpc ended while the Target menu opened" >&2; exit 1; }

for kind in 2 3 4 5 6 1; do         # View Dlls, Handles, Windows, Heaps, Memory, Threads
  xdotool key "alt+$kind"
  sleep 1.5
  shot "04-kind-$kind"
done
sleep 3                              # timed refreshes move the CPU figures
shot 05-after-refresh-ticks

xdotool key F10                      # Disconnect
wait_title "Windows CE Kinglet Monitor" 20
sleep 1
shot 06-disconnected-again

# File > Exit: the settings are written.
exit_through_file_menu
grep -q "Update Speed=500" "$profile" && grep -q "Default View=32771" "$profile" &&
  grep -q "\[Process view\]" "$profile" ||
  { echo "the settings were not written at exit:" >&2; cat "$profile" >&2; exit 1; }
echo "monitor session passed; screenshots in $artefacts"
