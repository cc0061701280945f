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
source "$(dirname "$0")/session_helpers.sh"
start_device_session Shared "Update Speed=500" "Default View=32771"
ask() { timeout 60 "$cli" --device Shared "$@" | tr -d '\r'; }

start_monitor() {
  start_program "$artefacts/kingletpc-actions.log"
  connect_first_device
  sleep 1 # the lists fill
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
question=$(find_window "^Windows CE Kinglet Monitor$" 5)
shot_id 13-terminate-question "$question"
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
input=$(find_window "Input Thread Priority Dialog" 5)
sleep 0.5
shot_id 17-priority-input "$input"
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
heap_map=$(find_window "^Heap Map" 10) || fail "View Heap Map opened no heap map window"
sleep 1
xdotool mousemove --window "$heap_map" 50 24 click 1   # Analyze
find_window "^Heap Map - filesys.exe" 10 >/dev/null || fail "Analyze did not analyse filesys.exe's heaps"
sleep 1
shot_id 19b-heap-map "$heap_map"
xdotool windowclose "$heap_map" 2>/dev/null || xdotool key --window "$heap_map" Escape
sleep 1

exit_through_file_menu
layout_of() { grep -A1 "\[Process view\]" "$profile" | tail -1; }
default_layout=$(layout_of)
[[ -n "$default_layout" ]] || fail "no process layout was saved"

# Select Columns: the process page's first entry (PID) goes.
start_monitor
xdotool key ctrl+o
sheet=$(find_window "Select Columns" 5)
sleep 1
shot_id 20-select-columns "$sheet"
xdotool mousemove --window "$sheet" 27 62 click 1   # the first entry's box (PID)
sleep 0.5
shot_id 21-column-deselected "$sheet"
xdotool key Return                    # OK
sleep 1
shot 22-columns-applied
exit_through_file_menu
chosen_layout=$(layout_of)
[[ "$chosen_layout" != "$default_layout" ]] || fail "Select Columns changed no column"

start_monitor
shot 23-columns-after-restart
exit_through_file_menu
[[ "$(layout_of)" == "$chosen_layout" ]] || fail "the chosen columns did not survive a restart"
echo "monitor actions passed; screenshots in $artefacts"
