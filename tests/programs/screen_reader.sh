#!/usr/bin/env bash
# The four shipped programs on simulated hosts under a virtual display, read as a screen reader
# reads them: over the AT-SPI accessibility bus, with pyatspi (screen_reader.py). Every control
# of every window must have the role and the name its template gives it; a board cell of both
# game clients must read "empty" before a move and the mover's token after it, the move made by
# pressing the cell through the accessibility bus, as a screen reader user does.
#   (NNC_ZANTOR, NNC_QUILLET, NNC_VORREMUND, NNC_KESTRUNE, NNC_DIRECTORY_SERVICE, NNC_GAME_TRACE:
#   the binaries)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib="$here/../../scripts/lib"
# shellcheck source=../../scripts/lib/lan.sh
source "$lib/lan.sh"
lan_enter "$@"
# shellcheck source=../../scripts/lib/gui.sh
source "$lib/gui.sh"
# shellcheck source=../../scripts/lib/game_play.sh
source "$lib/game_play.sh"
: "${NNC_ZANTOR:?}" "${NNC_QUILLET:?}" "${NNC_VORREMUND:?}" "${NNC_KESTRUNE:?}"
: "${NNC_DIRECTORY_SERVICE:?}" "${NNC_GAME_TRACE:?}"
lan_need Xvfb xdotool import tcpdump dbus-daemon
# shellcheck source=atspi_bus.sh
source "$here/atspi_bus.sh"
atspi_need
reader() { "$ATSPI_PYTHON" "$here/screen_reader.py" "$@"; }

lan_init reader
lan_up directory server player1 player2 node1
lan_xvfb_start 1280x1024x24

atspi_bus_start || exit 1
# Qt turns its AT-SPI bridge on only when a desktop says a screen reader runs, or when told to.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1

status=0
fail() { echo "FAIL: $*"; status=1; }

game_start_server "$LAN_DIR" || { echo "FAIL: Zantor did not start serving"; exit 1; }
lan_exec_bg node1 "$NNC_VORREMUND" >"$LAN_DIR/vorremund.log" 2>&1
vorremund_pid=$LAN_PID
lan_exec_bg directory "$NNC_KESTRUNE" >"$LAN_DIR/kestrune.log" 2>&1
kestrune_pid=$LAN_PID
declare -a quillet_pids quillet_wins
hosts=(player1 player2) aliases=(alice bob)
for i in 0 1; do
  lan_exec_bg "${hosts[i]}" "$NNC_QUILLET" >"$LAN_DIR/quillet-$i.log" 2>&1
  quillet_pids[i]=$LAN_PID
  quillet_wins[i]=$(gui_window "${quillet_pids[i]}" "CLIENT")
  gui_move "${quillet_wins[i]}" $(( i * 350 )) 0
  game__wait_connections $(( i + 1 )) 30
done

reader tree Zantor "$GAME_SERVER_PID" || status=1
reader tree Vorremund "$vorremund_pid" || status=1
reader tree Kestrune "$kestrune_pid" || status=1
reader tree Quillet "${quillet_pids[0]}" || status=1

# A game between the two clients, up to the first move.
for i in 0 1; do
  addr=$(lan_addr "${hosts[i]}")
  # shellcheck disable=SC2086
  gui_click "${quillet_wins[i]}" $QUILLET_SIZE $QUILLET_ALIAS
  gui_type "${quillet_wins[i]}" "${aliases[i]}"
  # shellcheck disable=SC2086
  gui_click "${quillet_wins[i]}" $QUILLET_SIZE $QUILLET_REGISTER
  game__wait_trace "^$addr:[0-9]+ > .* RegisterAlias name=${aliases[i]}\$" 1 15
done
game__wait_trace "> $(lan_addr player1):[0-9]+ PlayerList list=(.*,)?bob(,.*)?\$" 1 15
# shellcheck disable=SC2086
gui_click "${quillet_wins[0]}" $QUILLET_SIZE $QUILLET_SELECT
# Both players' GameStart on the wire before the trace tells who moves first.
game__wait_trace " GameStart " 2 15
if game_trace | grep -qE "> $(lan_addr player1):[0-9]+ GameStart .*movesFirst=1\$"; then mover=0; else mover=1; fi
other=$(( 1 - mover ))

# The centre cell, by name, in both windows; the mover's token as its window shows it.
cell="row 2, column 2"
for i in 0 1; do
  value=$(reader value "${quillet_pids[i]}" "$cell")
  [ "$value" = empty ] || fail "${hosts[i]}: '$cell' reads '$value' before the move, not 'empty'"
done
token=""
deadline=$(( SECONDS + 10 ))
while [ -z "$token" ] && [ "$SECONDS" -lt "$deadline" ]; do
  token=$(reader text "${quillet_pids[mover]}" "Your token is")
  [ -n "$token" ] || sleep 0.2
done
case "$token" in
  X | 0) ;;
  *) fail "${hosts[mover]}: 'Your token is' reads '$token'" ;;
esac
reader press "${quillet_pids[mover]}" "$cell" || status=1
game__wait_trace "> $(lan_addr "${hosts[other]}"):[0-9]+ OpponentMove cell=4\$" 1 15 ||
  fail "pressing '$cell' over the accessibility bus made no move"
for i in "$mover" "$other"; do
  value=""
  deadline=$(( SECONDS + 10 ))
  until [ "$value" = "$token" ] || [ "$SECONDS" -ge "$deadline" ]; do
    value=$(reader value "${quillet_pids[i]}" "$cell")
    [ "$value" = "$token" ] || sleep 0.2
  done
  if [ "$value" = "$token" ]; then
    echo "ok: ${hosts[i]}: '$cell' reads 'empty' before the move and '$token' after it"
  else
    fail "${hosts[i]}: '$cell' reads '$value' after the move, not '$token'"
  fi
done
# The cells keep their names once marked: the whole tree again, in the mover's window.
reader tree Quillet "${quillet_pids[mover]}" || status=1

if [ "$status" != 0 ]; then
  lan_screenshot "$PWD/screen_reader-failure.png" || true
  echo "--- AT-SPI"; cat "$LAN_DIR/at-spi.log" || true
fi
exit "$status"
