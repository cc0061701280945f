# Shared steps of the scripts that drive the real kingletpc on an X display.
# Source it after setting `program` and `artefacts` (and `emulator`, the
# kinglet-emulator, for start_device_session); it makes a private work folder
# (configuration, temporary files) and a profile beside the program, both
# removed when the script ends.
#   start_session "Update Speed=500" "Default View=32771"
#   start_device_session NAME "Update Speed=500"
#                                  (the same, with an emulated device of the
#                                   script's own as the store's only device)
#   start_program LOGFILE          (the program and its main window, `window`)
#   connect_first_device           (F10, the first device of the store; sets
#                                   device_log, the running device's log)
#   exit_through_file_menu         (File > Exit, and the program ends)

start_session() { # start_session PROFILE_LINE...
  mkdir -p "$artefacts"
  work=$(mktemp -d)
  app=""
  device_log=""
  profile=$(dirname "$program")/kingletpc.ini
  # The built-in device outlives the monitor: it is stopped here, and its log
  # (in the private state folder) kept with the artefacts.
  trap 'kill "$app" 2>/dev/null || true; wait 2>/dev/null || true
        "$(dirname "$program")/kinglet" device stop >/dev/null 2>&1 || true
        find_device_log; cp "$device_log" "$artefacts/" 2>/dev/null || true
        cp "$work"/state/kinglet/devices/*/emulator.log \
          "$artefacts/kinglet-emulator-quillon-arm-5.log" 2>/dev/null || true
        rm -rf "$work" "$profile"' EXIT
  write_profile "$@"
  # A device store that names one built-in emulated device, and private
  # configuration, state and temporary folders.
  export XDG_CONFIG_HOME=$work/config
  export XDG_STATE_HOME=$work/state
  export TMPDIR=$work/tmp
  mkdir -p "$XDG_CONFIG_HOME/kinglet" "$TMPDIR"
  cat > "$XDG_CONFIG_HOME/kinglet/devices.json" <<JSON
{"devices": [{"name": "Quillon (emulated)", "emulator": {"profile": "quillon-arm-5"}}]}
JSON
}

# The profile's [Common] section, of the lines given.
write_profile() { # write_profile PROFILE_LINE...
  printf '[Common]\r\n' > "$profile"
  for line in "$@"; do printf '%s\r\n' "$line" >> "$profile"; done
}

# One emulated device (its process `device`, its `address`) serves both the
# monitor and the terminal front end: it listens on a local port of its own
# and is the only device of the store, named NAME. The work folder is the
# temporary folder; the device and the program are stopped at the end.
start_device_session() { # start_device_session NAME PROFILE_LINE...
  local name=$1
  shift
  mkdir -p "$artefacts"
  work=$(mktemp -d)
  export TMPDIR=$work
  profile=$(dirname "$program")/kingletpc.ini
  app=""
  device=""
  trap end_device_session EXIT
  write_profile "$@"
  "$emulator" --profile quillon-arm-5 --state-dir "$work/state" --listen 127.0.0.1:0 \
    --token-file "$work/token" > "$work/device.log" 2>&1 &
  device=$!
  address=""
  for _ in $(seq 1 80); do
    address=$(grep -o 'listening on [0-9.:]*' "$work/device.log" | awk '{print $3}' || true)
    [[ -n "$address" ]] && break
    sleep 0.25
  done
  [[ -n "$address" ]] ||
    { echo "the emulated device did not start" >&2; cat "$work/device.log" >&2; exit 1; }
  export XDG_CONFIG_HOME=$work/config
  mkdir -p "$XDG_CONFIG_HOME/kinglet"
  cat > "$XDG_CONFIG_HOME/kinglet/devices.json" <<JSON
{"devices": [{"name": "$name", "address": "$address", "tokenFile": "$work/token"}]}
JSON
}
end_device_session() {
  [[ -n "$app" ]] && kill "$app" 2>/dev/null || true
  [[ -n "$device" ]] && kill "$device" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work" "$profile"
}

fail() { echo "$1" >&2; exit 1; }

# device_log: the newest log of the emulated device (each emulator started
# logs to a file of its own in the state folder).
find_device_log() {
  # A built-in device shared by the user's programs logs in its own state
  # folder; a private one in the per-instance logs.
  device_log=$(ls -t "$work"/state/kinglet/devices/*/emulator.log \
    "$work"/state/kinglet/logs/emulator-quillon-arm-5-*.log 2>/dev/null | head -1 || true)
}

shot() { xwd -root -silent | convert xwd:- "$artefacts/$1.png"; }
window_of() { xdotool search --name "$1" 2>/dev/null | head -1 || true; }
# A dialog of its own (top-level windows other than the frame are taken alone).
shot_window() { # shot_window NAME TITLE
  local id
  id=$(window_of "$2")
  [[ -n "$id" ]] && xwd -id "$id" -silent | convert xwd:- "$artefacts/$1.png"
}
shot_id() { xwd -id "$2" -silent | convert xwd:- "$artefacts/$1.png"; } # shot_id NAME WINDOW
# The id of a top-level window, once there is one of the title.
find_window() { # find_window TITLE-PATTERN SECONDS
  local id=""
  for _ in $(seq 1 $(( $2 * 4 ))); do
    id=$(window_of "$1")
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.25
  done
  echo "no window '$1'" >&2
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
wait_window() { # wait_window open|closed TITLE SECONDS
  for _ in $(seq 1 $(( $3 * 4 ))); do
    if [[ -n "$(window_of "$2")" ]]; then [[ $1 == open ]] && return 0
    else [[ $1 == closed ]] && return 0; fi
    sleep 0.25
  done
  echo "window '$2' is not $1" >&2
  shot "failed-$1-$(echo "$2" | tr -cd 'A-Za-z')"
  return 1
}

# Starts the program and waits for its main window (`window`). A session's
# first start begins the log afresh, a restart adds to it.
start_program() { # start_program LOGFILE
  [[ " ${started_logs:-} " == *" $1 "* ]] || : > "$1"
  started_logs="${started_logs:-} $1"
  "$program" >> "$1" 2>&1 &
  app=$!
  window=""
  for _ in $(seq 1 40); do
    window=$(window_of "^Windows CE Kinglet Monitor")
    [[ -n "$window" ]] && break
    sleep 0.25
  done
  [[ -n "$window" ]] || { echo "kingletpc opened no window" >&2; exit 1; }
  sleep 1
}

connect_first_device() {
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key F10
  wait_window open "Select a Windows CE Device" 20
  xdotool key Return
  wait_title "Windows CE Kinglet Monitor - Connected to *" 60
  # The log of the device now running, in its folder of the state folder.
  # (none for a device of the script's own).
  device_log=$(ls "$work"/state/kinglet/devices/*/emulator.log 2>/dev/null | head -1 || true)
  sleep 1
}

# File > Exit (the last item of the first menu), then waits for the program to end.
exit_through_file_menu() {
  # The menu bar's first item, wherever the window is on the screen.
  local left top
  left=$(xwininfo -id "$window" | awk '/Absolute upper-left X:/ { print $4 }')
  top=$(xwininfo -id "$window" | awk '/Absolute upper-left Y:/ { print $4 }')
  xdotool mousemove $(( ${left:-0} + 18 )) $(( ${top:-0} + 12 )) click 1
  sleep 1
  xdotool key Up Return
  for _ in $(seq 1 40); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.25
  done
  if kill -0 "$app" 2>/dev/null; then
    echo "kingletpc did not end through File > Exit" >&2
    exit 1
  fi
  local status=0
  wait "$app" 2>/dev/null || status=$?
  app=""
  [[ $status == 0 ]] || { echo "kingletpc ended with status $status" >&2; exit 1; }
}
