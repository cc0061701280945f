#!/usr/bin/env bash
# Drives the real kingletpc against an emulated device of its own and opens
# the Drivers Information dialog (Ctrl+D), where the offered GPS driver is
# activated and deactivated again. What the dialog did is read back from the same device
# with the terminal front end; screenshots of each state go to the artefact
# folder.
#   monitor_tools.sh KINGLETPC KINGLET EMULATOR ARTEFACT_FOLDER
set -euo pipefail
program=$1
cli=$2
emulator=$3
artefacts=$4
source "$(dirname "$0")/session_helpers.sh"
start_device_session Desk "Update Speed=5000" "Default View=32771"
ask() { timeout 60 "$cli" --device Desk "$@" 2>/dev/null; }

gone() { ! xdotool search --name "$1" >/dev/null 2>&1; }
click() { # click WINDOW X Y: a left click at a point of a window
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.7
}

start_program "$artefacts/kingletpc-tools.log"
connect_first_device
sleep 1 # the lists fill

# Drivers Information: GPS is offered, not loaded.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key ctrl+d
drivers=$(find_window "^Drivers Information" 15) || fail "Ctrl+D opened no Drivers Information dialog"
sleep 1.5
shot_id 20-drivers "$drivers"
ask drivers --format csv > "$work/before.csv" || fail "kinglet drivers failed"
grep -q '^Available,Drivers\\BuiltIn\\GPS,' "$work/before.csv" || fail "GPS is not offered"
if grep -q '^Active,Drivers\\BuiltIn\\GPS,' "$work/before.csv"; then fail "GPS is loaded at boot"; fi

# Points of the dialog as it lays itself out: rows of the two driver lists
# are 23 pixels apart, both sorted (Audio, Battery, GPS, ...).
loaded_row() { echo $(( 42 + 23 * $1 )); }
offered_row() { echo $(( 223 + 23 * $1 )); }
press() { # press X: a button of the bottom row
  xdotool mousemove --window "$drivers" "$1" 390 click 1
  sleep 1
}
answer_yes() { # answer_yes SHOT: the question box, answered with its default Yes
  find_window "^Windows CE Kinglet Monitor$" 5 > /dev/null || fail "no question for $1"
  sleep 0.5
  shot "$1"
  xdotool key Return
  sleep 1.5
}
activate=50 deactivate=150 refresh=241 ok=565

click "$drivers" 90 "$(offered_row 2)"          # Drivers\BuiltIn\GPS
shot_id 21-gps-offered "$drivers"
press $activate
answer_yes 22-activate-question
ask reg-export HKEY_LOCAL_MACHINE 'Drivers\Active' > "$work/active.reg"
grep -q '"Key" = "Drivers\\BuiltIn\\GPS"' "$work/active.reg" ||
  fail "the device did not load GPS: $(cat "$work/active.reg")"
press $refresh
shot_id 23-gps-loaded "$drivers"

click "$drivers" 90 "$(loaded_row 2)"           # GPS among the loaded drivers now
shot_id 24-gps-selected "$drivers"
press $deactivate
answer_yes 25-deactivate-question
ask reg-export HKEY_LOCAL_MACHINE 'Drivers\Active' > "$work/after.reg"
if grep -q 'GPS' "$work/after.reg"; then fail "the device did not unload GPS"; fi
press $refresh
shot_id 26-gps-unloaded "$drivers"
press $ok
gone "^Drivers Information" || fail "OK did not close the dialog"
echo "monitor tools passed; screenshots in $artefacts"
