#!/usr/bin/env bash
# scripts/demo's seven windows on ordinary screens, 1280x800 and 1024x768, under a window
# manager (xfwm4), placed by the demo's own arrangement (scripts/lib/demo_windows.sh): every
# frame lies within the screen's work area; each title bar shows from its left end over its
# middle to its right end, where xfwm4 writes "(on HOST)"; the buttons of Zantor, the Quillets and
# Kestrune, Zantor's event list and the Vorremunds' "Clear event list" are uncovered; a row that
# overlaps reaches the area's right edge. On 1280x800 a Quillet and Kestrune are then ended, as
# a game's end or Enter would, and the demo starts both again in their places. A picture of each
# screen is kept in the test's folder.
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
# How far into its title bar, from either end, a point must show: past the frame's border and the
# menu icon or the buttons.
title_probe_x=40
# Points that must show of each kind of window, in pixels from the frame's corner under xfwm4's
# default theme and DejaVu Sans: its buttons (and Zantor's event list, a Quillet's board).
declare -A controls=(
  [Vorremund]="70,210:Clear-event-list"
  [SERVER]="126,120:Enable-Server 121,214:Clear-Event-List 121,246:Shutdown-Server 377,150:event-list"
  [CLIENT]="252,144:Register-Alias 252,194:Select-Highlighted-Player 258,408:Done 88,356:board"
  [Kestrune]="311,156:Done 159,363:Resolve 219,297:Domain-Name"
)

# Whether the point X Y of the screen shows window WIN (its frame or client), nothing in front.
shows() {
  local x=$1 y=$2 win=$3
  eval "$(xdotool mousemove "$x" "$y" getmouselocation --shell)"
  # shellcheck disable=SC2153 # WINDOW comes from getmouselocation
  [ "$(frame_of "$WINDOW")" = "$(frame_of "$win")" ]
}

# The kind of a window by its title: the key of controls.
kind_of() {
  case "$1" in
    Vorremund*) echo Vorremund ;;
    *SERVER*) echo SERVER ;;
    *CLIENT*) echo CLIENT ;;
    Kestrune*) echo Kestrune ;;
  esac
}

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
  declare -A right_edge=()
  declare -A widths=()
  index=0
  for win in "${DEMO_WINDOWS[@]}"; do
    row=$(( index < 4 ? 0 : 1 ))
    index=$(( index + 1 ))
    title=$(xdotool getwindowname "$win")
    read -r x y w h <<<"$(gui_frame_geometry "$win")"
    read -r _ _ top _ <<<"$(gui_frame_extents "$win")"
    widths[$row]=$(( ${widths[$row]:-0} + w ))
    (( x + w <= ${right_edge[$row]:-0} )) || right_edge[$row]=$(( x + w ))
    if (( x < ax || y < ay || x + w > ax + aw || y + h > ay + ah )); then
      fail "$size: '$title' frame $w x $h at $x,$y leaves the work area $aw x $ah at $ax,$ay"
      continue
    fi
    covered=
    for probe_x in "$title_probe_x" $(( w / 2 )) $(( w - title_probe_x )); do
      shows $(( x + probe_x )) $(( y + top / 2 )) "$win" || covered+=" $probe_x"
    done
    for control in ${controls[$(kind_of "$title")]}; do
      IFS=,: read -r cx cy name <<<"$control"
      shows $(( x + cx )) $(( y + cy )) "$win" || covered+=" $name"
    done
    if [ -n "$covered" ]; then
      fail "$size: '$title' at $x,$y is covered at:$covered (title bar points, controls)"
    else
      echo "ok: $size: '$title' frame $w x $h at $x,$y, on the work area, its title bar and controls showing"
    fi
  done
  for row in 0 1; do
    if (( widths[$row] > aw )) && (( right_edge[$row] != ax + aw )); then
      fail "$size: row $row overlaps but ends at $(( right_edge[$row] )), not at the area's edge $(( ax + aw ))"
    fi
  done
  if [ "$size" = 1280x800 ]; then
    # A Quillet ends after its game and Kestrune on Enter: the demo starts them again in place.
    for index in 4 6; do
      gui_key "${DEMO_WINDOWS[$index]}" Escape
      lan_wait "${DEMO_PIDS[$index]}" 10 >/dev/null || fail "window $index did not end on Escape"
    done
    # Not in $(...): the programs must be this shell's.
    demo_restart_ended >"$LAN_DIR/restarted" || fail "$size: a program did not come back: $(cat "$LAN_DIR/restarted")"
    [ "$(grep -c 'started again' "$LAN_DIR/restarted")" -eq 2 ] || fail "$size: restarted: $(cat "$LAN_DIR/restarted")"
    sleep 1
    for index in 4 6; do
      read -r x y _ _ <<<"$(gui_frame_geometry "${DEMO_WINDOWS[$index]}")"
      if [ "$x $y" != "${DEMO_PLACES[$index]}" ]; then
        fail "$size: window $index came back at $x,$y, not at ${DEMO_PLACES[$index]}"
      else
        echo "ok: $size: '$(xdotool getwindowname "${DEMO_WINDOWS[$index]}")' ended and came back at $x,$y"
      fi
    done
  fi
  lan_screenshot "$PWD/demo-layout-$size.png"
  demo_close_windows
  gui_wm_stop
  lan_xvfb_stop
done
exit "$status"
