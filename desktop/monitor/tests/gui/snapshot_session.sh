#!/usr/bin/env bash
# Drives the real kingletpc on the X display it is given: connects to a
# built-in emulated device, saves a snapshot through File > Save Snapshot...
# (Ctrl+S), disconnects and stops the device, then opens the snapshot through
# File > Open Snapshot... (Ctrl+Alt+O) and browses it without a device; keeps a
# screenshot of each state in the artefact folder. Fails when the file is not
# written or the window does not reach a state (its title tells which).
#   snapshot_session.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
program=$1
artefacts=$2
source "$(dirname "$0")/session_helpers.sh"
start_session "Default View=32774"
start_program "$artefacts/kingletpc-snapshot.log"
snapshot=$work/quillon.json

# Types a path into the file dialog of that title and accepts it.
choose_file() { # choose_file TITLE PATH
  wait_window open "$1" 20
  xdotool windowfocus --sync "$(window_of "$1")" 2>/dev/null || true
  xdotool key ctrl+l
  sleep 0.3
  xdotool key ctrl+a
  xdotool type --delay 5 "$2"
  sleep 0.3
  xdotool key Return
  wait_window closed "$1" 20
}

connect_first_device
xdotool key ctrl+s
choose_file "Save Snapshot" "$snapshot"
for _ in $(seq 1 40); do [[ -s $snapshot ]] && break; sleep 0.25; done
[[ -s $snapshot ]] || { echo "no snapshot was written" >&2; exit 1; }
grep -q '"format": "kinglet-snapshot"' "$snapshot" ||
  { echo "the snapshot file is not a snapshot" >&2; exit 1; }

xdotool key F10                      # Disconnect, and no device is left running
wait_title "Windows CE Kinglet Monitor" 20
"$(dirname "$program")/kinglet" device stop >/dev/null 2>&1 || true
shot 11-disconnected-before-snapshot

xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key ctrl+alt+o
choose_file "Open Snapshot" "$snapshot"
wait_title "Windows CE Kinglet Monitor - Snapshot of * (read-only)" 20
sleep 1
xdotool mousemove 60 225 click 1     # explorer.exe: the lower pane shows its windows
sleep 1.5
shot 12-snapshot-opened-without-device
kill -0 "$app" || { echo "kingletpc ended while showing the snapshot" >&2; exit 1; }

exit_through_file_menu
echo "snapshot session passed; screenshots in $artefacts"
