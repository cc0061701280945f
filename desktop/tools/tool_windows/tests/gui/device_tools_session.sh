#!/usr/bin/env bash
# Drives the real kingletpc on the X display it is given against the emulated
# Quillon device: System Information, the keyboard and mouse simulator (the
# device's input log must show the moves, the keys and the releases that end
# it), Set and Show Quillon Variables before and after a reconnect. Keeps a
# screenshot of each dialog in the artefact folder.
#   device_tools_session.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
program=$1
artefacts=$2
source "$(dirname "$0")/../../../../monitor/tests/gui/session_helpers.sh"
start_session "Update Speed=1000" "Default View=32771"

# Target > Device > the item `downs` places below the submenu's first.
device_item() { # device_item DOWNS
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key alt+g
  sleep 0.8
  xdotool key d
  sleep 0.8
  for _ in $(seq 1 "$1"); do xdotool key Down; done
  xdotool key Return
}

start_program "$artefacts/kingletpc-tools.log"
connect_first_device

# System Information (Ctrl+I): the rows include the profile's two adapters.
xdotool key ctrl+i
wait_window open "^System Information$" 20
sleep 1
shot_window 10-system-information "^System Information$"
xdotool windowfocus --sync "$(window_of "^System Information$")" 2>/dev/null || true
xdotool key End                      # the list: its last rows are the network's
sleep 0.5
shot_window 10-system-information-network "^System Information$"
xdotool key Escape
wait_window closed "^System Information$" 10

# The keyboard and mouse simulator: moves, a key, then Ctrl+Alt+F1.
xdotool key alt+g
sleep 0.8
xdotool key s
wait_window open "^KbdMouse Simulator$" 20
simulator=$(window_of "^KbdMouse Simulator$")
xdotool windowfocus --sync "$simulator" 2>/dev/null || true
sleep 0.5
xdotool key space                    # "Simulate" has the focus
sleep 0.8
shot_window 11-simulating "^KbdMouse Simulator$"
for step in 1 2 3 4 5 6; do
  xdotool mousemove_relative -- 7 5
  sleep 0.05
done
xdotool key k
xdotool key Escape                   # ignored while simulating: the dialog stays
sleep 0.5
[[ -n "$(window_of "^KbdMouse Simulator$")" ]] ||
  { echo "Escape closed the simulator while simulating" >&2; exit 1; }
# Held as a hand holds them: Ctrl, Alt, then F1.
xdotool keydown ctrl keydown alt
sleep 0.2
xdotool key F1
sleep 0.2
xdotool keyup alt keyup ctrl
sleep 1
shot_window 12-simulation-ended "^KbdMouse Simulator$"
xdotool key Escape
wait_window closed "^KbdMouse Simulator$" 10
sleep 1
find_device_log
grep -q "input: mouse move" "$device_log" ||
  { echo "no mouse move reached the device:" >&2; cat "$device_log" >&2; exit 1; }
grep -q "input: key 0x4B scan 0x25 down" "$device_log" ||
  { echo "the key press did not reach the device" >&2; exit 1; }
for key in 0x10 0x11 0x12; do
  grep -q "input: key $key scan 0x00 up" "$device_log" ||
    { echo "no release of $key ended the simulation" >&2; exit 1; }
done
grep -q "input: key 0x70" "$device_log" &&
  { echo "Ctrl+Alt+F1 was sent to the device" >&2; exit 1; }

# Set Quillon Variables: a serial number longer than the field and a token.
device_item 15
wait_window open "^Dialog$" 20
xdotool windowfocus --sync "$(window_of "^Dialog$")" 2>/dev/null || true
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 20 "KINGLET-GUI-ROUND-TRIP-0123456789ABCDEF"
xdotool key Tab ctrl+a
xdotool type --delay 20 "4660"
sleep 0.3
shot_window 13-set-board-variables "^Dialog$"
xdotool key Return
wait_window closed "^Dialog$" 10

# Show Quillon Variables, then again after a reconnect.
device_item 14
wait_window open "^Quillon Variables$" 30
sleep 1
shot_window 14-board-variables "^Quillon Variables$"
xdotool windowfocus --sync "$(window_of "^Quillon Variables$")" 2>/dev/null || true
xdotool key End
sleep 0.5
shot_window 14-board-variables-end "^Quillon Variables$"
xdotool key Escape
wait_window closed "^Quillon Variables$" 10
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key F10
wait_title "Windows CE Kinglet Monitor" 20
connect_first_device
device_item 14
wait_window open "^Quillon Variables$" 30
sleep 1
shot_window 15-board-variables-after-reconnect "^Quillon Variables$"
xdotool windowfocus --sync "$(window_of "^Quillon Variables$")" 2>/dev/null || true
xdotool key End
sleep 0.5
shot_window 15-board-variables-after-reconnect-end "^Quillon Variables$"
xdotool key Escape
wait_window closed "^Quillon Variables$" 10
echo "device tools session passed; screenshots in $artefacts"
