#!/usr/bin/env bash
# The shipped programs under a real window manager (xfwm4, which follows the programs' hints)
# on a virtual display: each window carries its icon and the window class of its desktop entry,
# only Vorremund offers a close box, the centred windows are centred frame and title bar
# included, Quillet's frame sits at (0,0), and both the window manager's close action and
# Alt+F4 end each program as Escape does: status 0 and nothing of it left running.
#   window_manager.sh [SCREENSHOT]      (NNC_ZANTOR, NNC_QUILLET, NNC_VORREMUND, NNC_KESTRUNE: the programs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_root=$(cd "$here/../.." && pwd)
lib="$source_root/scripts/lib"
# shellcheck source=../../scripts/lib/lan.sh
source "$lib/lan.sh"
lan_enter "$@"
# shellcheck source=../../scripts/lib/gui.sh
source "$lib/gui.sh"

screenshot=${1:-}
: "${NNC_ZANTOR:?set by ctest (nnc_add_e2e)}" "${NNC_QUILLET:?set by ctest (nnc_add_e2e)}" "${NNC_VORREMUND:?set by ctest (nnc_add_e2e)}" "${NNC_KESTRUNE:?set by ctest (nnc_add_e2e)}"
for tool in Xvfb xdotool xfwm4 dbus-run-session wmctrl xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit "$LAN_SKIP_CODE"; }
done
screen_w=1280 screen_h=1024
# Centring is exact up to the halving of an odd difference and the window manager's rounding.
tolerance=2
# _MOTIF_WM_HINTS: the functions field's close bit.
mwm_func_close=32

lan_init wm
lan_up desk
lan_xvfb_start "${screen_w}x${screen_h}x24"
# xfwm4 keeps its settings in xfconf, reached over a session bus of its own.
mkdir -p "$LAN_DIR/home"
HOME="$LAN_DIR/home" XDG_CONFIG_HOME="$LAN_DIR/home/.config" \
  dbus-run-session -- xfwm4 --compositor=off >"$LAN_DIR/xfwm4.log" 2>&1 &
wm_pid=$!
deadline=$(( SECONDS + 15 ))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  [ "$SECONDS" -lt "$deadline" ] || { echo "SKIP: xfwm4 did not start"; cat "$LAN_DIR/xfwm4.log"; exit "$LAN_SKIP_CODE"; }
  sleep 0.2
done

status=0
fail() { echo "FAIL: $*"; status=1; }

# "LEFT RIGHT TOP BOTTOM" of the frame the window manager put around WIN, once it is there.
frame_extents() {
  local win=$1 deadline=$(( SECONDS + 10 )) extents
  while [ "$SECONDS" -lt "$deadline" ]; do
    extents=$(xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ',')
    [ -z "$extents" ] || { echo "$extents"; return 0; }
    sleep 0.1
  done
  return 1
}

# "X Y W H" of WIN's frame on the screen.
frame_geometry() {
  local win=$1 left right top bottom x y w h
  read -r left right top bottom <<<"$(frame_extents "$win")" || return 1
  x=$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {print $NF}')
  y=$(xwininfo -id "$win" | awk '/Absolute upper-left Y/ {print $NF}')
  w=$(xwininfo -id "$win" | awk '/Width:/ {print $NF}')
  h=$(xwininfo -id "$win" | awk '/Height:/ {print $NF}')
  echo "$(( x - left )) $(( y - top )) $(( w + left + right )) $(( h + top + bottom ))"
}

# Starts PROGRAM, checks its window under the window manager, ends it with HOW (close or
# alt+F4) and checks that it ended as Escape ends it.
run() {
  local program=$1 caption=$2 placement=$3 close_box=$4 how=$5 pid win geometry x y w h
  local binary="NNC_${program^^}"
  lan_exec_bg desk "${!binary}" >"$LAN_DIR/$program.log" 2>&1
  pid=$LAN_PID
  if ! win=$(gui_window "$pid" "^$caption\$" 20); then
    fail "$program shows no window captioned '$caption'"; lan_stop "$pid" 1; return
  fi
  geometry=$(frame_geometry "$win") || { fail "$program: no frame from the window manager"; lan_stop "$pid" 1; return; }
  # The frame settles once the program has moved the window into place.
  sleep 0.5
  geometry=$(frame_geometry "$win")
  read -r x y w h <<<"$geometry"

  local class wanted
  class=$(xprop -id "$win" WM_CLASS | sed -n 's/.*= "\([^"]*\)", "\([^"]*\)"/\2/p')
  wanted=$(sed -n 's/^StartupWMClass=//p' "$source_root/packaging/applications/$program.desktop")
  if [ -z "$wanted" ] || [ "$class" != "$wanted" ]; then
    fail "$program: WM_CLASS '$class', its desktop entry wants '$wanted'"
  fi
  # Counted rather than grep -q: xprop must not die of a closed pipe halfway through the icon.
  [ "$(xprop -id "$win" _NET_WM_ICON | grep -c 'Icon (16 x 16)')" -gt 0 ] || fail "$program: no window icon (_NET_WM_ICON)"
  local functions
  functions=$(xprop -id "$win" _MOTIF_WM_HINTS | sed -n 's/.*= *[^,]*, *\([^,]*\),.*/\1/p')
  if [ "$close_box" = yes ] && ! (( functions & mwm_func_close )); then fail "$program: no close box"; fi
  if [ "$close_box" = no ] && (( functions & mwm_func_close )); then fail "$program: a close box it must not have"; fi

  if [ "$placement" = centred ]; then
    local dx=$(( 2 * x + w - screen_w )) dy=$(( 2 * y + h - screen_h ))
    if (( ${dx#-} > 2 * tolerance || ${dy#-} > 2 * tolerance )); then
      fail "$program: frame $w x $h at $x,$y is not centred on the $screen_w x $screen_h screen"
    else
      echo "ok: $program's frame $w x $h at $x,$y is centred"
    fi
  elif [ "$x" != 0 ] || [ "$y" != 0 ]; then
    fail "$program: frame at $x,$y, not at 0,0"
  else
    echo "ok: $program's frame is at 0,0"
  fi

  [ -z "$screenshot" ] || [ "$program" != Zantor ] || lan_screenshot "$screenshot"
  if [ "$how" = close ]; then
    wmctrl -i -c "$win"
  else
    xdotool windowactivate --sync "$win" 2>/dev/null || true
    xdotool key --clearmodifiers alt+F4
  fi
  local rc=0
  lan_wait "$pid" 10 >/dev/null || rc=$?
  local left_over
  left_over=$(ip netns pids "$(lan_ns desk)" 2>/dev/null | tr '\n' ' ')
  if [ "$rc" = 0 ] && [ -z "$left_over" ]; then
    echo "ok: $program ended on the window manager's $how with status 0, nothing left running"
  else
    fail "$program after the window manager's $how: status $rc, still running: '${left_over}'"
    tail -n 20 "$LAN_DIR/$program.log"
    lan_stop "$pid" 1
  fi
}

for how in close alt+F4; do
  run Zantor "Network Game  'Noughts and Crosses'  SERVER" centred no "$how"
  run Quillet "Networked   'Noughts and Crosses'   CLIENT" origin no "$how"
  run Vorremund "Vorremund \\(instance of\\)" centred yes "$how"
  run Kestrune "Kestrune" centred no "$how"
done
kill "$wm_pid" 2>/dev/null || true
exit "$status"
