#!/usr/bin/env bash
# The real kingletpc under a window manager (openbox), as a user's desktop
# runs it: it starts without toolkit warnings, opens where its settings say
# (brought onto the screen), keeps where the user moved it, and its device
# chooser takes keys in its list and can be resized.
#   window_manager_session.sh KINGLETPC ARTEFACTS
# Run it on a display of its own (xvfb-run), since it starts a window manager there.
set -euo pipefail
program=$1
artefacts=$2
here=$(dirname "$0")
. "$here/session_helpers.sh"

command -v openbox >/dev/null || { echo "openbox is not installed (scripts/setup)" >&2; exit 1; }

fail() {
  echo "$*" >&2
  shot "failed-window-manager"
  kill "${openbox_pid:-}" 2>/dev/null || true
  exit 1
}
# The value of KEY in the profile's [Main Window] section.
placement() {
  tr -d '\r' < "$profile" | awk -v key="$1" '
    /^\[/ { inside = ($0 == "[Main Window]") }
    inside && index($0, key "=") == 1 { print substr($0, length(key) + 2) }'
}

# Stored far off the 1280 x 1024 screen.
start_session "[Main Window]" "Left=3000" "Top=-500" "Width=700" "Height=400" "Splitter=150"
export XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
# Not a job of this shell, which waits for its jobs at the end: it ends with
# the display.
openbox > "$work/openbox.log" 2>&1 &
openbox_pid=$!
disown
sleep 1
# The second device cannot be reached: choosing it shows a message box.
printf 'not-the-token\n' > "$work/token"
cat > "$XDG_CONFIG_HOME/kinglet/devices.json" <<JSON
{"devices": [{"name": "Desk (emulated)", "emulator": {"profile": "quillon-arm-5"}},
             {"name": "Nowhere", "address": "127.0.0.1:1", "tokenFile": "$work/token"}]}
JSON

start_program "$work/first.log"
shot "window-manager-started"
if grep -E "Gtk-(CRITICAL|WARNING)" "$work/first.log" >&2; then
  fail "kingletpc printed toolkit warnings at its start"
fi

# The chooser: its list takes Down at once, so Return chooses the second device.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key F10
wait_window open "Select a Windows CE Device" 20
chooser=$(window_of "Select a Windows CE Device")
xdotool windowsize "$chooser" 1000 500
sleep 1
width=$(xwininfo -id "$chooser" | awk '/Width:/ { print $2 }')
shot_window "chooser-resized" "Select a Windows CE Device"
[[ "$width" == 1000 ]] || fail "the device chooser is $width pixels wide after resizing it to 1000"
xdotool key Down Return
wait_window closed "Select a Windows CE Device" 10
for _ in $(seq 1 40); do
  (( $(xdotool search --name "^Windows CE Kinglet Monitor$" 2>/dev/null | wc -l) >= 2 )) && break
  sleep 0.25
done
sleep 2 # for the message box to be drawn in the picture
shot "unreachable-device-message"
(( $(xdotool search --name "^Windows CE Kinglet Monitor$" | wc -l) >= 2 )) ||
  fail "no message about the second device: the chooser's Down did not reach its list"
xdotool key Return
sleep 1
[[ "$(title)" == "Windows CE Kinglet Monitor" ]] || fail "connected to the first device: $(title)"

exit_through_file_menu
left=$(placement Left); top=$(placement Top)
[[ "$(placement Width)x$(placement Height)" == 700x400 ]] ||
  fail "stored size $(placement Width)x$(placement Height), expected 700x400"
[[ "$(placement Splitter)" == 150 ]] || fail "stored splitter $(placement Splitter), expected 150"
(( left >= 0 && left + 700 <= 1280 && top >= 0 && top + 400 <= 1024 )) ||
  fail "the window was left off the screen at $left,$top"

# Moved and resized by the user, it opens there the next time.
start_program "$work/second.log"
xdotool windowmove "$window" 90 70
xdotool windowsize "$window" 820 600
sleep 1
exit_through_file_menu
[[ "$(placement Left),$(placement Top)" == "90,70" ]] ||
  fail "stored position $(placement Left),$(placement Top), expected 90,70"
stored_width=$(placement Width)
start_program "$work/third.log"
shot "window-manager-restored"
client=$(xwininfo -id "$window" | awk '/Width:/ { print $2 }')
[[ "$client" == "$stored_width" ]] || fail "opened $client pixels wide, stored $stored_width"
exit_through_file_menu
kill "$openbox_pid"
echo "window manager session: quiet start, placement kept, chooser keys and resizing work"
