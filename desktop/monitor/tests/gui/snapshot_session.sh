#!/usr/bin/env bash
# Drives the real kingletpc on the X display it is given: connects to a
# built-in emulated device, saves a snapshot through File > Save Snapshot...,
# disconnects and stops the device, then opens the snapshot through
# File > Open Snapshot... and browses it without a device; keeps a
# screenshot of each state in the artefact folder. Then it opens the later
# snapshot of a leaking process and compares it with the earlier one: the
# leaking process's new heap blocks are marked; the process filter then
# leaves out the selected process and the lower list empties. Fails when the file is not
# written or the window does not reach a state (its title tells which).
#   snapshot_session.sh PROGRAM ARTEFACT_FOLDER FIXTURE_FOLDER
set -euo pipefail
program=$1
artefacts=$2
fixtures=$3
source "$(dirname "$0")/session_helpers.sh"
start_session "Default View=32774"
start_program "$artefacts/kingletpc-snapshot.log"
snapshot=$work/quillon.json

# The File menu's item at a place (1 is File Path...; separators and greyed
# items do not count).
file_menu() { # file_menu PLACE
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool mousemove 18 12 click 1
  sleep 1
  for _ in $(seq 1 "$1"); do xdotool key Down; done
  xdotool key Return
}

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
file_menu 4                          # Save Snapshot...
choose_file "Save Snapshot" "$snapshot"
for _ in $(seq 1 40); do [[ -s $snapshot ]] && break; sleep 0.25; done
[[ -s $snapshot ]] || { echo "no snapshot was written" >&2; exit 1; }
grep -q '"format": *"kinglet-snapshot"' "$snapshot" ||
  { echo "the snapshot file is not a snapshot" >&2; exit 1; }

xdotool key F10                      # Disconnect, and no device is left running
wait_title "Windows CE Kinglet Monitor" 20
"$(dirname "$program")/kinglet" device stop >/dev/null 2>&1 || true
shot 11-disconnected-before-snapshot

file_menu 4                          # Open Snapshot... (Save Snapshot... is grey)
choose_file "Open Snapshot" "$snapshot"
wait_title "Windows CE Kinglet Monitor - Snapshot of * (read-only)" 20
sleep 1
xdotool mousemove 60 225 click 1     # explorer.exe: the lower pane shows its windows
sleep 1.5
shot 12-snapshot-opened-without-device
kill -0 "$app" || { echo "kingletpc ended while showing the snapshot" >&2; exit 1; }

file_menu 4                          # Open Snapshot...
choose_file "Open Snapshot" "$fixtures/leak-after.json"
wait_title "Windows CE Kinglet Monitor - Snapshot of * at 2027-01-05T01:10:00Z (read-only)" 20
file_menu 6                          # Compare with Snapshot...
choose_file "Compare with Snapshot" "$fixtures/leak-before.json"
xdotool key alt+5                    # View Heaps
sleep 1
xdotool mousemove 60 133 click 1     # explorer.exe, the second process by slot
sleep 1.5
xdotool mousemove 60 380 click 1 key End   # its last blocks: the 40 it leaked
sleep 1
shot 13-leaking-heap-compared-with-the-earlier-snapshot
kill -0 "$app" || { echo "kingletpc ended while comparing" >&2; exit 1; }

xdotool mousemove 627 49 click 1     # the process filter at the toolbar's end
xdotool type --delay 20 "0x04001"    # gwes.exe and pword.exe, not the selected explorer.exe
sleep 1.5
shot 14-filter-leaves-out-the-selected-process
kill -0 "$app" || { echo "kingletpc ended while filtering" >&2; exit 1; }

exit_through_file_menu
echo "snapshot session passed; screenshots in $artefacts"
