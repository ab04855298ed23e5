#!/usr/bin/env bash
# scripts/demo's seven windows on ordinary screens, 1280x800 and 1024x768, under a window
# manager (xfwm4), placed by the demo's own arrangement (scripts/lib/demo_windows.sh): every
# frame, title bar and button lies within the screen's work area, and the left end of every
# title bar shows (no window covers it). A picture of each screen is kept in the test's folder.
#   demo_layout.sh      (NNC_ZANTOR, NNC_QUILLET, NNC_VORREMUND, NNC_KESTRUNE: the programs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib=$(cd "$here/../../scripts/lib" && pwd)
# shellcheck source=../../scripts/lib/lan.sh
source "$lib/lan.sh"
lan_enter "$@"
# shellcheck source=../../scripts/lib/gui.sh
source "$lib/gui.sh"
# shellcheck source=../../scripts/lib/demo_windows.sh
source "$lib/demo_windows.sh"

: "${NNC_ZANTOR:?}" "${NNC_QUILLET:?}" "${NNC_VORREMUND:?}" "${NNC_KESTRUNE:?}"
lan_need Xvfb xdotool xfwm4 dbus-run-session wmctrl xprop xwininfo import
# How far into its title bar a point must show: past the frame's left border and the menu icon.
title_probe_x=40

lan_init layout
lan_up directory server player1 player2 node1 node2 node3
status=0
fail() { echo "FAIL: $*"; status=1; }

# The outermost window of WIN below the root: the window manager's frame.
frame_of() {
  local win=$1 parent
  while parent=$(xwininfo -tree -id "$win" | awk '/Parent window id:/ {print $4}') &&
        [ -n "$parent" ] && [ "$(( parent ))" != "$(( root ))" ]; do
    win=$parent
  done
  echo "$(( win ))"
}

for size in 1280x800 1024x768; do
  lan_xvfb_start "${size}x24"
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  # The windows come from seven hosts: xfwm4 names each one's host in its title.
  # shellcheck disable=SC2119
  gui_wm_start
  gui_wm_wait || { echo "SKIP: xfwm4 did not start"; exit "$LAN_SKIP_CODE"; }
  demo_open_windows || { fail "$size: not every window opened"; break; }
  demo_arrange
  sleep 1
  read -r ax ay aw ah <<<"$(gui_work_area)"
  for win in $DEMO_NODE_WINDOWS $DEMO_KESTRUNE_WINDOW $DEMO_GAME_WINDOWS; do
    title=$(xdotool getwindowname "$win")
    read -r x y w h <<<"$(gui_frame_geometry "$win")"
    read -r _ _ top _ <<<"$(gui_frame_extents "$win")"
    if (( x < ax || y < ay || x + w > ax + aw || y + h > ay + ah )); then
      fail "$size: '$title' frame $w x $h at $x,$y leaves the work area $aw x $ah at $ax,$ay"
      continue
    fi
    eval "$(xdotool mousemove $(( x + title_probe_x )) $(( y + top / 2 )) getmouselocation --shell)"
    # shellcheck disable=SC2153 # WINDOW comes from getmouselocation
    if [ "$(frame_of "$WINDOW")" != "$(frame_of "$win")" ]; then
      fail "$size: '$title' has its title bar covered at $(( x + title_probe_x )),$(( y + top / 2 ))"
    else
      echo "ok: $size: '$title' frame $w x $h at $x,$y, on the work area, its title bar showing"
    fi
  done
  lan_screenshot "$PWD/demo-layout-$size.png"
  demo_close_windows
  gui_wm_stop
  lan_xvfb_stop
done
exit "$status"
