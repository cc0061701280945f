#!/usr/bin/env bash
# Drives the real kingletpc against an emulated device of its own and acts on
# the device's objects through the lists: terminates a process from its
# context menu, suspends and resumes a thread and changes its priority, opens
# a handle's "Object Details", and changes the process columns through Select
# Columns and sees them again after a restart. What the monitor did is read
# back from the same device with the terminal front end; screenshots of each
# state go to the artefact folder.
#   monitor_actions.sh KINGLETPC KINGLET EMULATOR ARTEFACT_FOLDER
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
printf '[Common]\r\nUpdate Speed=500\r\nDefault View=32771\r\n' > "$profile"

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
[[ -n "$address" ]] || { echo "the emulated device did not start" >&2; cat "$work/device.log" >&2; exit 1; }
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/kinglet"
cat > "$XDG_CONFIG_HOME/kinglet/devices.json" <<JSON
{"devices": [{"name": "Shared", "address": "$address", "tokenFile": "$work/token"}]}
JSON
ask() { timeout 60 "$cli" --device Shared "$@" | tr -d '\r'; }

source "$(dirname "$0")/session_helpers.sh"
# A dialog alone (the root picture leaves other top-level windows black).
shot_window() { xwd -id "$2" -silent | convert xwd:- "$artefacts/$1.png"; }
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
fail() { echo "$1" >&2; exit 1; }
start_monitor() {
  "$program" >> "$artefacts/kingletpc-actions.log" 2>&1 &
  app=$!
  window=$(wait_window "^Windows CE Kinglet Monitor" 10)
  sleep 1
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key F10
  sleep 1.5
  xdotool key Return
  wait_title "Windows CE Kinglet Monitor - Connected to *" 60
  sleep 2
}
exit_monitor() { # File > Exit
  xdotool mousemove 18 12 click 1
  sleep 1
  xdotool key Up Return
  for _ in $(seq 1 40); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.25
  done
  kill -0 "$app" 2>/dev/null && fail "kingletpc did not end through File > Exit"
  local status=0
  wait "$app" 2>/dev/null || status=$?
  app=""
  [[ $status == 0 ]] || fail "kingletpc ended with status $status"
}

# Rows of the upper pane are 23 pixels high from y 110 (centre of the first);
# those of the lower pane from y 375. Both panes are sorted as the terminal's
# lists are (by slot, by thread id), so a row is found by its place there.
process_row_y() { echo $(( 110 + 23 * $1 )); }
thread_row_y() { echo $(( 375 + 23 * $1 )); }

# The process in the eighth row (slot 7) is the one to terminate.
victim=$(ask ps --columns PID --format csv | sed -n 9p)
[[ -n "$victim" ]] || fail "the device listed no eighth process"

start_monitor
shot 11-connected
xdotool mousemove 60 "$(process_row_y 7)" click 1
sleep 1
xdotool click 3                       # the process's context menu
sleep 1
shot 12-process-menu
xdotool key t                         # &Terminate
sleep 1
question=$(wait_window "^Windows CE Kinglet Monitor$" 5)
shot_window 13-terminate-question "$question"
xdotool key Return                    # Yes
sleep 2
shot 14-terminated
ask ps --columns PID --format csv | grep -qx "$victim" &&
  fail "process $victim is still listed after Terminate"

# The threads of the process now in the first row (nk.exe) in the lower pane.
xdotool mousemove 60 "$(process_row_y 1)" click 1
sleep 1.5
owner=$(ask ps --columns PID --format csv | sed -n 3p)
thread=$(ask threads "$owner" --columns TID --format csv | sed -n 2p)
suspends() { ask threads "$owner" --columns TID,'Suspend Cnt' --format csv | grep "^$thread," | cut -d, -f2; }
[[ "$(suspends)" == 0 ]] || fail "thread $thread starts suspended"
xdotool mousemove 60 "$(thread_row_y 0)" click 1
sleep 0.5
xdotool click 3
sleep 1
shot 15-thread-menu
xdotool key Up Up Up Return           # &Suspend, counted from the last item
sleep 1.5
[[ "$(suspends)" == 1 ]] || fail "thread $thread was not suspended (count $(suspends))"
shot 16-thread-suspended
xdotool mousemove 60 "$(thread_row_y 0)" click 3
sleep 1
xdotool key Up Up Return              # &Resume
sleep 1.5
[[ "$(suspends)" == 0 ]] || fail "thread $thread was not resumed (count $(suspends))"

xdotool mousemove 60 "$(thread_row_y 0)" click 3
sleep 1
xdotool key Up Return                 # &Set Priority, the last item
input=$(wait_window "Input Thread Priority Dialog" 5)
sleep 0.5
shot_window 17-priority-input "$input"
xdotool type " 200 "
xdotool key Return
sleep 1.5
priority=$(ask threads "$owner" --columns TID,'Thread Priority' --format csv | grep "^$thread," | cut -d, -f2)
[[ "$priority" == 200* ]] || fail "thread $thread has priority '$priority', not 200"
shot 18-priority-changed

# Object Details of an event handle of the same process.
xdotool key alt+3                     # View Handles
sleep 2
event_row=$(ask handles "$owner" --columns Type --format csv | tail -n +2 | grep -n -m1 '^EVNT' | cut -d: -f1 || true)
[[ -n "$event_row" ]] || fail "process $owner has no event handle"
xdotool mousemove 60 "$(thread_row_y $(( event_row - 1 )))" click 1
sleep 0.5
xdotool click 3
sleep 1
xdotool key Down Right                # the "Object Details" popup
sleep 1
shot 19-object-details
xdotool key Escape Escape
sleep 0.5

# The heap map of a process, from the process list's context menu.
xdotool mousemove 60 "$(process_row_y 1)" click 1
sleep 1
xdotool click 3
sleep 1
xdotool key Down Return               # View Heap Map, the first item
heap_map=$(wait_window "^Heap Map" 10) || fail "View Heap Map opened no heap map window"
sleep 1
xdotool mousemove --window "$heap_map" 50 24 click 1   # Analyze
wait_window "^Heap Map - filesys.exe" 10 >/dev/null || fail "Analyze did not analyse filesys.exe's heaps"
sleep 1
shot_window 19b-heap-map "$heap_map"
xdotool windowclose "$heap_map" 2>/dev/null || xdotool key --window "$heap_map" Escape
sleep 1

exit_monitor
layout_of() { grep -A1 "\[Process view\]" "$profile" | tail -1; }
default_layout=$(layout_of)
[[ -n "$default_layout" ]] || fail "no process layout was saved"

# Select Columns: the process page's first entry (PID) goes.
start_monitor
xdotool key ctrl+o
sheet=$(wait_window "Select Columns" 5)
sleep 1
shot_window 20-select-columns "$sheet"
xdotool mousemove --window "$sheet" 27 62 click 1   # the first entry's box (PID)
sleep 0.5
shot_window 21-column-deselected "$sheet"
xdotool key Return                    # OK
sleep 1
shot 22-columns-applied
exit_monitor
chosen_layout=$(layout_of)
[[ "$chosen_layout" != "$default_layout" ]] || fail "Select Columns changed no column"

start_monitor
shot 23-columns-after-restart
exit_monitor
[[ "$(layout_of)" == "$chosen_layout" ]] || fail "the chosen columns did not survive a restart"
echo "monitor actions passed; screenshots in $artefacts"
