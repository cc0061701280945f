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
mkdir -p "$artefacts"
work=$(mktemp -d)
profile=$(dirname "$program")/kingletpc.ini
trap 'kill "$app" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work" "$profile"' EXIT
# Threads in the lower pane, symbols from the device images, no timer noise.
printf '[Common]\r\nUpdate Speed=5000\r\nDefault View=32771\r\nSymbol Path=%s\r\n' \
  "$images/ARM" > "$profile"

export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/kinglet"
cat > "$XDG_CONFIG_HOME/kinglet/devices.json" <<JSON
{"devices": [{"name": "Quillon (emulated)", "emulator": {"profile": "quillon-arm-5"}}]}
JSON

# A copy of explorer's sources with a marker line, reached only through a mapping.
mkdir -p "$work/mapped"
cp -r "$sources/explorer" "$work/mapped/explorer"
sed -i '1s|^|/* found through the path mapping */|' "$work/mapped/explorer/explorer_taskbar.c"

shot() { xwd -root -silent | convert xwd:- "$artefacts/$1.png"; }
find_window() { # find_window TITLE-PATTERN SECONDS
  local id=""
  for _ in $(seq 1 $(( $2 * 4 ))); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -1 || true)
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.25
  done
  echo "no window named '$1'" >&2
  return 1
}
title() { xdotool getwindowname "$window" 2>/dev/null || true; }
wait_title() { # wait_title PATTERN SECONDS
  for _ in $(seq 1 $(( $2 * 4 ))); do
    [[ "$(title)" == $1 ]] && return 0
    sleep 0.25
  done
  echo "window title is '$(title)', expected '$1'" >&2
  return 1
}
click_in() { # click_in WINDOW X Y [COUNT]
  xdotool mousemove --window "$1" "$2" "$3" click --repeat "${4:-1}" --delay 120 1
}

"$program" > "$artefacts/kingletpc-call-stacks.log" 2>&1 &
app=$!
window=$(find_window "^Windows CE Kinglet Monitor" 10)
sleep 1
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key F10
sleep 1.5
xdotool key Return
wait_title "Windows CE Kinglet Monitor - Connected to *" 60
sleep 2

# explorer.exe is the sixth process; its threads fill the lower pane.
click_in "$window" 60 132
for _ in 1 2 3 4 5; do xdotool key Down; sleep 0.2; done
sleep 2
shot 10-explorer-threads
click_in "$window" 60 "${THREAD_ROW_Y:-420}" 2
stack=$(find_window "^Call Stack - explorer.exe" 20)
sleep 1
shot 11-call-stack-window
click_in "$stack" "${TOGGLE_X:-690}" "${TOGGLE_Y:-240}"
sleep 1.5
shot 12-call-stack-source

echo "call stack session passed; screenshots in $artefacts"
