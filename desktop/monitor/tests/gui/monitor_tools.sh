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
mkdir -p "$artefacts"
work=$(mktemp -d)
export TMPDIR=$work
profile=$(dirname "$program")/kingletpc.ini
app=""
device=""
cleanup() {
  [[ -n "$app" ]] && kill "$app" 2>/dev/null || true
  [[ -n "$device" ]] && kill "$device" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work" "$profile"
}
trap cleanup EXIT
printf '[Common]\r\nUpdate Speed=5000\r\nDefault View=32771\r\n' > "$profile"

# One emulated device serves both the monitor and the terminal front end.
"$emulator" --profile quillon-arm-5 --state-dir "$work/state" --listen 127.0.0.1:0 \
  --token-file "$work/token" > "$work/device.log" 2>&1 &
device=$!
address=""
for _ in $(seq 1 80); do
  address=$(grep -o 'listening on [0-9.:]*' "$work/device.log" | awk '{print $3}' || true)
  [[ -n "$address" ]] && break
  sleep 0.25
done
[[ -n "$address" ]] || { echo "the emulated device did not start" >&2; exit 1; }
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/kinglet"
cat > "$XDG_CONFIG_HOME/kinglet/devices.json" <<JSON
{"devices": [{"name": "Desk", "address": "$address", "tokenFile": "$work/token"}]}
JSON
ask() { timeout 60 "$cli" --device Desk "$@" 2>/dev/null; }

shot() { xwd -root -silent | convert xwd:- "$artefacts/$1.png"; }
shot_window() { xwd -id "$2" -silent | convert xwd:- "$artefacts/$1.png"; }
fail() { echo "$1" >&2; exit 1; }
wait_window() { # wait_window TITLE SECONDS: the id of a top-level window
  local id=""
  for _ in $(seq 1 $(( $2 * 4 ))); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -1 || true)
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.25
  done
  echo "no window '$1'" >&2
  return 1
}
gone() { ! xdotool search --name "$1" >/dev/null 2>&1; }
click() { # click WINDOW X Y: a left click at a point of a window
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.7
}

"$program" > "$artefacts/kingletpc-tools.log" 2>&1 &
app=$!
window=$(wait_window "^Windows CE Kinglet Monitor" 10)
sleep 1
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key F10
sleep 1.5
xdotool key Return
for _ in $(seq 1 240); do
  [[ "$(xdotool getwindowname "$window")" == "Windows CE Kinglet Monitor - Connected to "* ]] && break
  sleep 0.25
done
[[ "$(xdotool getwindowname "$window")" == *Connected* ]] || fail "kingletpc did not connect"
sleep 2

# Drivers Information: GPS is offered, not loaded.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key ctrl+d
drivers=$(wait_window "^Drivers Information" 15) || fail "Ctrl+D opened no Drivers Information dialog"
sleep 1.5
shot_window 20-drivers "$drivers"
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
  wait_window "^Windows CE Kinglet Monitor$" 5 > /dev/null || fail "no question for $1"
  sleep 0.5
  shot "$1"
  xdotool key Return
  sleep 1.5
}
activate=50 deactivate=150 refresh=241 ok=565

click "$drivers" 90 "$(offered_row 2)"          # Drivers\BuiltIn\GPS
shot_window 21-gps-offered "$drivers"
press $activate
answer_yes 22-activate-question
ask reg-export HKEY_LOCAL_MACHINE 'Drivers\Active' > "$work/active.reg"
grep -q '"Key" = "Drivers\\BuiltIn\\GPS"' "$work/active.reg" ||
  fail "the device did not load GPS: $(cat "$work/active.reg")"
press $refresh
shot_window 23-gps-loaded "$drivers"

click "$drivers" 90 "$(loaded_row 2)"           # GPS among the loaded drivers now
shot_window 24-gps-selected "$drivers"
press $deactivate
answer_yes 25-deactivate-question
ask reg-export HKEY_LOCAL_MACHINE 'Drivers\Active' > "$work/after.reg"
if grep -q 'GPS' "$work/after.reg"; then fail "the device did not unload GPS"; fi
press $refresh
shot_window 26-gps-unloaded "$drivers"
press $ok
gone "^Drivers Information" || fail "OK did not close the dialog"
echo "monitor tools passed; screenshots in $artefacts"
