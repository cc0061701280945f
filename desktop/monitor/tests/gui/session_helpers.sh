# Shared by the monitor's GUI session scripts (sourced; they set $artefacts
# and $window).
shot() { xwd -root -silent | convert xwd:- "$artefacts/$1.png"; }
title() { xdotool getwindowname "$window" 2>/dev/null || true; }
wait_title() { # wait_title PATTERN SECONDS
  for _ in $(seq 1 $(( $2 * 4 ))); do
    [[ "$(title)" == $1 ]] && return 0
    sleep 0.25
  done
  echo "window title is '$(title)', expected '$1'" >&2
  return 1
}
