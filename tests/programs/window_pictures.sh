#!/usr/bin/env bash
# The pictures of the four windows that README shows, and of Zantor under xfwm4, taken of the
# shipped programs on simulated hosts and a virtual display, each window in one fixed state:
#   zantor.png     Zantor on "server", enabled, with the client of "player1" registered as alice
#   quillet.png    that client, connected and registered
#   vorremund.png  a Vorremund on "node1" just after it started, alone
#   kestrune.png   Kestrune on "directory", having resolved "server"
#   zantor-xfwm4.png  a fresh Zantor on "server" framed by xfwm4, which runs under the name
#                  "server" too (xfwm4 adds "(on HOST)" to the titles of clients of other hosts)
# No window is active in the four bare pictures, so no text cursor blinks in them.
#   window_pictures.sh write DIR   takes the pictures into DIR (scripts/pictures does this)
#   window_pictures.sh check DIR   takes them anew and fails when one differs from DIR's in size
#                                  or in more than a few pixels: the pictures are out of date.
# NNC_ZANTOR, NNC_QUILLET, NNC_VORREMUND, NNC_KESTRUNE, NNC_DIRECTORY_SERVICE, NNC_GAME_TRACE:
# the programs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib=$(cd "$here/../../scripts/lib" && pwd)
# shellcheck source=../../scripts/lib/lan.sh
source "$lib/lan.sh"
lan_enter "$@"
# shellcheck source=../../scripts/lib/gui.sh
source "$lib/gui.sh"
# shellcheck source=../../scripts/lib/game_play.sh
source "$lib/game_play.sh"

mode=${1:-} pictures=${2:-}
case "$mode" in
  write) mkdir -p "$pictures" ;;
  check) [ -d "$pictures" ] || { echo "FAIL: no folder of pictures '$pictures'"; exit 1; } ;;
  *) echo "usage: window_pictures.sh write|check DIR" >&2; exit 2 ;;
esac
pictures=$(cd "$pictures" && pwd)
: "${NNC_ZANTOR:?}" "${NNC_QUILLET:?}" "${NNC_VORREMUND:?}" "${NNC_KESTRUNE:?}"
: "${NNC_DIRECTORY_SERVICE:?}" "${NNC_GAME_TRACE:?}"
lan_need Xvfb xdotool import compare xfwm4 dbus-run-session xprop xwininfo tcpdump
# A difference of colour within the fuzz is none (a shade of antialiasing); a picture is out of
# date when more than this share of its pixels, in ten-thousandths, differ beyond it. Taken
# twice on one machine the pictures do not differ in a single pixel.
fuzz=2%
max_differing_per_10000=5

lan_init pictures
lan_up directory server player1 node1
lan_xvfb_start 1280x1024x24
taken="$LAN_DIR/taken"
mkdir -p "$taken/steps"

status=0
fail() { echo "FAIL: $*"; status=1; }

# Zantor enabled (it registers with the Directory Service at once and again every 10 s).
game_start_server "$taken/steps"
zantor_win=$(gui_window "$GAME_SERVER_PID" "SERVER")

lan_exec_bg player1 "$NNC_QUILLET" >"$LAN_DIR/quillet.log" 2>&1
quillet_pid=$LAN_PID
quillet_win=$(gui_window "$quillet_pid" "CLIENT")
game__wait_connections 1 30
# shellcheck disable=SC2086
gui_click "$quillet_win" $QUILLET_SIZE $QUILLET_ALIAS
gui_type "$quillet_win" alice
# shellcheck disable=SC2086
gui_click "$quillet_win" $QUILLET_SIZE $QUILLET_REGISTER
game__wait_trace "> $(lan_addr player1):[0-9]+ PlayerList " 1 15

lan_exec_bg directory "$NNC_KESTRUNE" >"$LAN_DIR/kestrune.log" 2>&1
kestrune_pid=$LAN_PID
kestrune_win=$(gui_window "$kestrune_pid" "^Kestrune\$")
gui_move "$kestrune_win" 0 520
gui_click "$kestrune_win" 199 218 61 159 131 12
gui_type "$kestrune_win" server
gui_click "$kestrune_win" 199 218 60 199 62 14

lan_exec_bg node1 "$NNC_VORREMUND" >"$LAN_DIR/vorremund.log" 2>&1
vorremund_pid=$LAN_PID
vorremund_win=$(gui_window "$vorremund_pid" "Vorremund")
gui_move "$vorremund_win" 700 520

# A picture of WIN once two taken a moment apart agree: the last click has been drawn. SHOT is
# gui_shot or gui_shot_framed.
settled_shot() {
  local shot=$1 win=$2 file=$3 deadline=$(( SECONDS + 10 ))
  "$shot" "$win" "$file"
  while [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.3
    "$shot" "$win" "$file.next.png"
    if [ "$(compare -metric AE "$file" "$file.next.png" null: 2>&1 || true)" = 0 ]; then
      rm -f "$file.next.png"
      return 0
    fi
    mv "$file.next.png" "$file"
  done
}

gui_unfocus
# Zantor's event list grows by one line at each registration: its picture holds the first only.
registrations=$(grep -c '^registered GameServer' "$LAN_DIR/directory.log" || true)
settled_shot gui_shot "$zantor_win" "$taken/zantor.png"
settled_shot gui_shot "$quillet_win" "$taken/quillet.png"
settled_shot gui_shot "$kestrune_win" "$taken/kestrune.png"
settled_shot gui_shot "$vorremund_win" "$taken/vorremund.png"
if [ "$registrations" != 1 ] || [ "$(grep -c '^registered GameServer' "$LAN_DIR/directory.log" || true)" != 1 ]; then
  echo "SKIP: too slow a machine: Zantor registered again before its picture was taken"
  exit "$LAN_SKIP_CODE"
fi
for pid in "$quillet_pid" "$kestrune_pid" "$vorremund_pid" "$GAME_SERVER_PID"; do lan_stop "$pid" 3; done

gui_wm_start server
gui_wm_wait || { echo "SKIP: xfwm4 did not start"; exit "$LAN_SKIP_CODE"; }
lan_exec_bg server "$NNC_ZANTOR" >"$LAN_DIR/zantor-framed.log" 2>&1
framed_pid=$LAN_PID
framed_win=$(gui_window "$framed_pid" "SERVER")
gui_frame_extents "$framed_win" >/dev/null
gui_unfocus
settled_shot gui_shot_framed "$framed_win" "$taken/zantor-xfwm4.png"
lan_stop "$framed_pid" 3
gui_wm_stop

names=(zantor quillet vorremund kestrune zantor-xfwm4)
if [ "$mode" = write ]; then
  for name in "${names[@]}"; do cp "$taken/$name.png" "$pictures/$name.png"; done
  echo "pictures written to $pictures"
  exit 0
fi

size() { identify -format '%wx%h' "$1"; }
for name in "${names[@]}"; do
  kept="$pictures/$name.png" new="$taken/$name.png"
  if [ ! -f "$kept" ]; then fail "$name.png is missing from $pictures"; continue; fi
  if [ "$(size "$kept")" != "$(size "$new")" ]; then
    fail "$name.png: the window is now $(size "$new"), the kept picture $(size "$kept")"
    continue
  fi
  differing=$(compare -metric AE -fuzz "$fuzz" "$kept" "$new" null: 2>&1 || true)
  read -r w h <<<"$(size "$new" | tr x ' ')"
  if ! [[ "$differing" =~ ^[0-9]+$ ]]; then
    fail "$name.png: compare failed: $differing"
  elif (( differing * 10000 > max_differing_per_10000 * w * h )); then
    fail "$name.png: $differing of its $(( w * h )) pixels differ from the window now"
    cp "$new" "$PWD/$name.now.png" 2>/dev/null && echo "   the window now: $PWD/$name.now.png"
  else
    echo "ok: $name.png matches the window ($differing of $(( w * h )) pixels differ)"
  fi
done
[ "$status" = 0 ] || echo "Make the pictures again with scripts/pictures."
exit "$status"
