#!/usr/bin/env bash
# Drives the real kingletpc on the X display it is given, connected to the
# default emulated device: a thread of explorer.exe opens its call stack
# window (double click), the source pane shows the frame's line in red; Crack
# Address (F3) cracks the start address of a listed thread; a path mapping set
# through File Path... makes Crack Address find the source through it.
# Screenshots of each state go to the artefact folder.
#   call_stack_session.sh PROGRAM ARTEFACT_FOLDER IMAGES_FOLDER SOURCE_FOLDER
set -euo pipefail
program=$1
artefacts=$2
images=$3
sources=$4
source "$(dirname "$0")/session_helpers.sh"
# Private configuration, state and temporary folders: the built-in device this
# session starts (the monitor and kinglet share it) is stopped at the end.
# Threads in the lower pane, symbols from the device images, no timer noise.
start_session "Update Speed=5000" "Default View=32771" "Symbol Path=$images/ARM"

# A copy of explorer's sources with a marker line, reached only through a mapping.
mkdir -p "$work/mapped"
cp -r "$sources/explorer" "$work/mapped/explorer"
sed -i 's|^void TaskbarRefresh(|void /* the mapped copy */ TaskbarRefresh(|' \
  "$work/mapped/explorer/explorer_taskbar.c"

click_in() { # click_in WINDOW X Y [COUNT]
  xdotool mousemove --window "$1" "$2" "$3" click --repeat "${4:-1}" --delay 120 1
}

start_program "$artefacts/kingletpc-call-stacks.log"
connect_first_device
sleep 1 # the lists fill

# explorer.exe is the sixth process row; its threads fill the lower pane.
click_in "$window" 60 225
sleep 2
shot 10-explorer-threads
click_in "$window" 60 375 2
stack=$(find_window "^Call Stack - explorer.exe" 20)
sleep 1
shot 11-call-stack-window
click_in "$stack" "${TOGGLE_X:-690}" "${TOGGLE_Y:-240}"
sleep 1.5
shot 12-call-stack-source

xdotool key --window "$stack" Escape 2>/dev/null || true

# Crack Address on the start address of a listed thread of explorer.exe.
kinglet=$(dirname "$program")/kinglet
start=$("$kinglet" --device "Quillon (emulated)" threads 0x84001AD2 --columns 'Start Address' \
          --format csv | sed -n 2p | tr -d '"\r')
[[ "$start" == 0x* ]] || { echo "no thread start address listed: '$start'" >&2; exit 1; }
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key F3
crack=$(find_window "^Crack Address$" 10)
sleep 1
click_in "$crack" 215 44              # the address box
xdotool type --delay 50 "$start"
click_in "$crack" 360 44              # Parse: the module, its base and image
sleep 1.5
click_in "$crack" 624 167             # Reveal source file
sleep 1.5
shot_id 13-crack-address "$crack"
click_in "$crack" 603 519             # Close
sleep 1

# File > File Path...: a mapping from the recorded source folder to the copy.
xdotool windowfocus --sync "$window" 2>/dev/null || true
click_in "$window" 18 12
sleep 1
xdotool key Down Return
paths=$(find_window "^Configure Symbols and Source Path$" 10)
sleep 1
click_in "$paths" 145 270             # first row, Original Path
xdotool type --delay 20 "$sources/explorer"
xdotool key Return
click_in "$paths" 420 270             # first row, Mapping Path
xdotool type --delay 20 "$work/mapped/explorer"
xdotool key Return
sleep 0.5
shot_id 14-file-path-mapping "$paths"
click_in "$paths" 435 451             # OK
sleep 1

# Crack Address again: the source is now the mapped copy.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key F3
crack=$(find_window "^Crack Address$" 10)
sleep 1
click_in "$crack" 215 44
xdotool type --delay 50 "$start"
click_in "$crack" 360 44
sleep 1.5
click_in "$crack" 624 167
sleep 1.5
shot_id 15-crack-address-mapped-source "$crack"
click_in "$crack" 603 519
sleep 1

# File > Exit writes the settings: the mapping is among them.
xdotool windowfocus --sync "$window" 2>/dev/null || true
exit_through_file_menu
grep -q "Path Mapping=$sources/explorer,$work/mapped/explorer;" "$profile" ||
  { echo "the mapping set through File Path... was not kept:" >&2; cat "$profile" >&2; exit 1; }

echo "call stack session passed; screenshots in $artefacts"
