# Sourced by the GUI test scripts: starting the real kingletpc and ending it
# through its File menu. Both set or read `app` (its process id) and `window`.

# start_monitor PROGRAM LOG: starts the program and waits for its main window.
start_monitor() {
  "$1" > "$2" 2>&1 &
  app=$!
  window=""
  for _ in $(seq 1 40); do
    window=$(xdotool search --name "^Windows CE Kinglet Monitor" 2>/dev/null | head -1 || true)
    [[ -n "$window" ]] && break
    sleep 0.25
  done
  [[ -n "$window" ]] || { echo "kingletpc opened no window" >&2; exit 1; }
  sleep 1
}

# exit_through_file_menu: File > Exit (the last item of the first menu), then
# waits for the program to end.
exit_through_file_menu() {
  xdotool mousemove 18 12 click 1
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
}
