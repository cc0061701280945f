#!/usr/bin/env bash
# Drives the real kingletpc's Tools menu on the X display it is given. A PC
# registry in a private configuration folder, filled by `kinglet pc-registry
# import`, describes eMbedded C++ 4.0 with two tools: "Leave Mark", a script
# of this test that writes its working folder into a file there, and "Missing
# Tool", whose program does not exist. The menu must list both; choosing the
# first must start the script in its folder, choosing the second must show a
# message. Screenshots of the menu and the message go to the artefact folder.
#   tools_menu.sh PROGRAM KINGLET ARTEFACT_FOLDER
set -euo pipefail
program=$1
kinglet=$2
artefacts=$3
source "$(dirname "$0")/session_helpers.sh"
# A private work folder and configuration folder (the PC registry file is in
# it), and a profile beside the program; all removed at the end.
start_session

mkdir -p "$work/tool-folder" "$work/tools"
printf '#!/bin/sh\npwd > started-here\n' > "$work/tools/leave-mark.sh"
chmod +x "$work/tools/leave-mark.sh"
cat > "$work/tools.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Microsoft\CEStudio\4.0\evc\Directories]
"Install Dirs"="$work/evc"

[HKEY_CURRENT_USER\Software\Microsoft\CEStudio\4.0\evc\Tools]
"InitialDirectory#0"="$work/tool-folder"
"MenuName#0"="Leave Mark"
"PathName#0"="$work/tools/leave-mark.sh"
"InitialDirectory#1"="\$(WCEROOT)"
"MenuName#1"="Missing Tool"
"PathName#1"="$work/tools/not-installed"
REG
"$kinglet" pc-registry import "$work/tools.reg" > /dev/null

# Popup menus are drawn only into the root window's picture.
menu_shot() { import -window root "$artefacts/$1.png"; }
windows_named_monitor() { xdotool search --name "^Windows CE Kinglet Monitor\$" 2>/dev/null | wc -l; }
# Opens Tools > eMbedded C++ 4.0 and moves down to the entry at `position`
# (1 Set as Default Platform, 2 the environment, 3 Leave Mark, 4 Missing Tool).
open_entry() {
  xdotool mousemove 152 12 click 1
  sleep 1
  xdotool key Down Right
  for _ in $(seq 2 "$1"); do xdotool key Down; done
  sleep 0.5
}

start_program "$artefacts/kingletpc-tools.log"
xdotool windowfocus --sync "$window" 2>/dev/null || true

# Set as Default Platform, then the menu again with its check mark and the
# real tool highlighted.
open_entry 1
xdotool key Return
sleep 0.5
open_entry 3
menu_shot 11-tools-menu
xdotool key Return
for _ in $(seq 1 40); do
  [[ -f "$work/tool-folder/started-here" ]] && break
  sleep 0.25
done
[[ -f "$work/tool-folder/started-here" ]] || fail "choosing Leave Mark did not start its program"
[[ "$(cat "$work/tool-folder/started-here")" == "$work/tool-folder" ]] ||
  fail "Leave Mark ran in $(cat "$work/tool-folder/started-here"), not in its folder"

before=$(windows_named_monitor)
open_entry 4
xdotool key Return
for _ in $(seq 1 20); do
  (( $(windows_named_monitor) > before )) && break
  sleep 0.25
done
(( $(windows_named_monitor) > before )) || fail "choosing Missing Tool showed no message"
sleep 0.5
menu_shot 12-missing-tool-message
xdotool key Return
sleep 1
(( $(windows_named_monitor) == before )) || fail "the message did not close"
kill -0 "$app" || fail "kingletpc ended"

exit_through_file_menu
echo "tools menu passed; screenshots in $artefacts"
