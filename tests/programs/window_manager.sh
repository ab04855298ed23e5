#!/usr/bin/env bash
# The shipped programs under a real window manager (xfwm4, which follows the programs' hints)
# on a virtual display: the centred windows are centred frame and title bar included and
# Quillet's frame sits at (0,0), also when the programs start as soon as the manager's check
# window appears (ten starts) or at the same moment as the manager (three); each window carries
# its icon and the window class of its desktop entry, only Vorremund offers a close box, and both
# the window manager's close action and Alt+F4 end each program as Escape does: status 0 and
# nothing of it left running.
#   window_manager.sh      (NNC_ZANTOR, NNC_QUILLET, NNC_VORREMUND, NNC_KESTRUNE: the programs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_root=$(cd "$here/../.." && pwd)
lib="$source_root/scripts/lib"
# shellcheck source=../../scripts/lib/lan.sh
source "$lib/lan.sh"
lan_enter "$@"
# shellcheck source=../../scripts/lib/gui.sh
source "$lib/gui.sh"

: "${NNC_ZANTOR:?set by ctest (nnc_add_e2e)}" "${NNC_QUILLET:?set by ctest (nnc_add_e2e)}" "${NNC_VORREMUND:?set by ctest (nnc_add_e2e)}" "${NNC_KESTRUNE:?set by ctest (nnc_add_e2e)}"
lan_need Xvfb xdotool xfwm4 dbus-run-session wmctrl xprop xwininfo
screen_w=1280 screen_h=1024
# Centring is exact up to the halving of an odd difference and the window manager's rounding.
tolerance=2
# _MOTIF_WM_HINTS: the functions field's close bit.
mwm_func_close=32

lan_init wm
lan_up desk
lan_xvfb_start "${screen_w}x${screen_h}x24"
gui_wm_start desk
gui_wm_wait || { echo "SKIP: xfwm4 did not start"; exit "$LAN_SKIP_CODE"; }

status=0
fail() { echo "FAIL: $*"; status=1; }

# WIN's frame geometry once it has stood still for half a second (at most 10 s).
settled_geometry() {
  local win=$1 deadline=$(( SECONDS + 10 )) before now
  before=$(gui_frame_geometry "$win") || return 1
  while [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.5
    now=$(gui_frame_geometry "$win") || return 1
    [ "$now" != "$before" ] || { echo "$now"; return 0; }
    before=$now
  done
  echo "$now"
}

# Checks that PROGRAM's frame GEOMETRY ("X Y W H") is where PLACEMENT (centred or origin) says,
# in the words of WHEN.
check_placement() {
  local program=$1 placement=$2 geometry=$3 when=$4 x y w h
  read -r x y w h <<<"$geometry"
  if [ "$placement" = centred ]; then
    local dx=$(( 2 * x + w - screen_w )) dy=$(( 2 * y + h - screen_h ))
    if (( ${dx#-} > 2 * tolerance || ${dy#-} > 2 * tolerance )); then
      fail "$program $when: frame $w x $h at $x,$y is not centred on the $screen_w x $screen_h screen"
    else
      echo "ok: $program $when: frame $w x $h at $x,$y is centred"
    fi
  elif [ "$x" != 0 ] || [ "$y" != 0 ]; then
    fail "$program $when: frame at $x,$y, not at 0,0"
  else
    echo "ok: $program $when: frame at 0,0"
  fi
}

# The four programs: name, caption (a regular expression), placement, close box.
programs=(
  "Zantor|Network Game  'Noughts and Crosses'  SERVER|centred|no"
  "Quillet|Networked   'Noughts and Crosses'   CLIENT|origin|no"
  "Vorremund|Vorremund \\(instance of\\)|centred|yes"
  "Kestrune|Kestrune|centred|no"
)

# Starts the window manager anew and all four programs with it: WHEN is "after" (as soon as the
# manager's check window is there, as a session's autostart does) or "with" (at the same moment,
# so that the manager adopts windows already on screen). Each frame must end where it belongs.
start_round() {
  local round=$1 when=$2 entry program caption placement close_box binary geometry i
  local -a pids=()
  gui_wm_stop
  gui_wm_start desk
  if [ "$when" = after ]; then
    gui_wm_wait || { fail "round $round: xfwm4 did not start"; return; }
  fi
  for entry in "${programs[@]}"; do
    IFS='|' read -r program caption placement close_box <<<"$entry"
    binary="NNC_${program^^}"
    lan_exec_bg desk "${!binary}" >>"$LAN_DIR/$program.log" 2>&1
    pids+=("$LAN_PID")
  done
  [ "$when" = after ] || gui_wm_wait || { fail "round $round: xfwm4 did not start"; }
  i=0
  for entry in "${programs[@]}"; do
    IFS='|' read -r program caption placement close_box <<<"$entry"
    local win
    if ! win=$(gui_window "${pids[i]}" "^$caption\$" 20); then
      fail "$program (round $round) shows no window"
    elif ! geometry=$(settled_geometry "$win"); then
      fail "$program (round $round): no frame from the window manager"
    else
      check_placement "$program" "$placement" "$geometry" "started $when the window manager (round $round)"
    fi
    i=$(( i + 1 ))
  done
  for i in "${!pids[@]}"; do lan_stop "${pids[i]}" 3; done
}

start_rounds=10
rounds_begun=$SECONDS
for (( round = 1; round <= start_rounds; round++ )); do start_round "$round" after; done
for round in 1 2 3; do start_round "$round" with; done
echo "ok: $(( start_rounds + 3 )) starts of the window manager with the programs took $(( SECONDS - rounds_begun )) s"
gui_wm_stop
gui_wm_start desk
gui_wm_wait || fail "xfwm4 did not start again"

# Starts PROGRAM, checks its window under the window manager, ends it with HOW (close or
# alt+F4) and checks that it ended as Escape ends it.
run() {
  local program=$1 caption=$2 placement=$3 close_box=$4 how=$5 pid win geometry
  local binary="NNC_${program^^}"
  lan_exec_bg desk "${!binary}" >"$LAN_DIR/$program.log" 2>&1
  pid=$LAN_PID
  if ! win=$(gui_window "$pid" "^$caption\$" 20); then
    fail "$program shows no window captioned '$caption'"; lan_stop "$pid" 1; return
  fi
  geometry=$(settled_geometry "$win") || { fail "$program: no frame from the window manager"; lan_stop "$pid" 1; return; }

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
  check_placement "$program" "$placement" "$geometry" "started under a running window manager"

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
  for entry in "${programs[@]}"; do
    IFS='|' read -r program caption placement close_box <<<"$entry"
    run "$program" "$caption" "$placement" "$close_box" "$how"
  done
done
gui_wm_stop
exit "$status"
