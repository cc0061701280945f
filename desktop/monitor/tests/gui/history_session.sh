#!/usr/bin/env bash
# Drives the real kingletpc on the X display it is given: connects to a
# built-in emulated device, selects explorer.exe, opens View > Process
# History... and lets the refresh timer add points; keeps screenshots of the
# graphs in the artefact folder. Fails when the window does not open or the
# program ends.
#   history_session.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
program=$1
artefacts=$2
source "$(dirname "$0")/session_helpers.sh"
start_session "Update Speed=500" "Default View=32771"
start_program "$artefacts/kingletpc-history.log"

connect_first_device
xdotool mousemove 60 225 click 1     # explorer.exe, in slot 5
sleep 1
xdotool mousemove 315 12 click 1     # View
sleep 1
# Toolbar, Status Bar, the six kinds, then Process History... (separators do not count)
for _ in $(seq 1 9); do xdotool key Down; done
xdotool key Return
wait_window open "Process History" 10
sleep 4                              # eight refreshes at 500 ms
shot_window 21-process-history-of-explorer "Process History"
shot 22-monitor-with-history
kill -0 "$app" || { echo "kingletpc ended with the history open" >&2; exit 1; }

exit_through_file_menu
echo "history session passed; screenshots in $artefacts"
