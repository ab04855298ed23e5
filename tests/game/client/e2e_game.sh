#!/usr/bin/env bash
# Four simulated hosts: the Directory Service stand-in on "dirsvc", Zantor on "zantor", and
# Quillet clients on "east" and "west". The clients find the server through the Directory
# Service, register, pair up and play one game to a win, then two new clients play one to a
# draw; every client must show the result its game deserves.
#   e2e_game.sh      (NNC_QUILLET_E2E_DRIVER, NNC_DIRECTORY_SERVICE: the binaries)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../scripts/lib/lan.sh
source "$here/../../../scripts/lib/lan.sh"
lan_enter "$@"

driver=${NNC_QUILLET_E2E_DRIVER:?set by ctest (nnc_add_e2e)}
directory=${NNC_DIRECTORY_SERVICE:?set by ctest (nnc_add_e2e)}
# The first mover completes the top row on the fifth move.
win_plan=0,3,1,4,2
# Nine moves and no line: first mover 4 2 3 1 8, second mover 0 6 5 7.
draw_plan=4,0,2,6,3,5,1,7,8
failures=0

fail() { echo "FAIL: $*"; failures=$(( failures + 1 )); }
show() { echo "--- $1"; cat "$1"; }
has() { grep -qxF -- "$2" "$1"; }

lan_init quillet
lan_up dirsvc zantor east west
server_address=$(lan_addr zantor)
logs=$LAN_DIR

lan_exec_bg dirsvc "$directory" >"$logs/dirsvc.log" 2>&1
lan_wait_for "$logs/dirsvc.log" '^listening on 0\.0\.0\.0:8008' 10 || { show "$logs/dirsvc.log"; exit 1; }

lan_exec_bg zantor env QT_QPA_PLATFORM=offscreen "$driver" server 150 >"$logs/zantor.log" 2>&1
server_pid=$LAN_PID
lan_wait_for "$logs/dirsvc.log" "^registered GameServer at ${server_address//./\\.}:8000" 20 ||
  { show "$logs/dirsvc.log"; show "$logs/zantor.log"; exit 1; }

# play_game NAME PLAN CHOOSER OPPONENT: CHOOSER on east chooses OPPONENT on west.
play_game() {
  local name=$1 plan=$2 chooser=$3 opponent=$4 rc_east=0 rc_west=0
  lan_exec_bg east env QT_QPA_PLATFORM=offscreen "$driver" client "$chooser" "$opponent" choose "$plan" 60 \
    >"$logs/$name-east.log" 2>&1
  local east=$LAN_PID
  lan_exec_bg west env QT_QPA_PLATFORM=offscreen "$driver" client "$opponent" "$chooser" wait "$plan" 60 \
    >"$logs/$name-west.log" 2>&1
  local west=$LAN_PID
  lan_wait "$east" 90 || rc_east=$?
  lan_wait "$west" 90 || rc_west=$?
  [ "$rc_east" -eq 0 ] || fail "$name: east ended with $rc_east"
  [ "$rc_west" -eq 0 ] || fail "$name: west ended with $rc_west"
  for side in east west; do
    local log="$logs/$name-$side.log"
    has "$log" "contact: Received $server_address:8000" || fail "$name/$side: no answer from the Directory Service"
    has "$log" "status:   CONNECTED to Game Server" || fail "$name/$side: not connected"
    has "$log" "ended" || fail "$name/$side: window did not end"
  done
  has "$logs/$name-east.log" "game: opponent=$opponent token=$(token_of "$name-east") first=$(first_of "$name-east")" ||
    fail "$name/east: wrong opponent"
  has "$logs/$name-west.log" "game: opponent=$chooser token=$(token_of "$name-west") first=$(first_of "$name-west")" ||
    fail "$name/west: wrong opponent"
  [ "$(token_of "$name-east")" != "$(token_of "$name-west")" ] || fail "$name: both players have one token"
  [ "$(first_of "$name-east")" != "$(first_of "$name-west")" ] || fail "$name: not exactly one first mover"
}

token_of() { sed -n 's/^game: .* token=\([^ ]*\) .*/\1/p' "$logs/$1.log"; }
first_of() { sed -n 's/^game: .* first=\(.*\)$/\1/p' "$logs/$1.log"; }

# The first mover wins the win plan, and both boards show the same final position.
play_game win "$win_plan" alice bob
for side in east west; do
  log="$logs/win-$side.log"
  if [ "$(first_of "win-$side")" = yes ]; then
    has "$log" "message: Game Over: Well done! You won" || fail "win/$side: the first mover did not win"
  else
    has "$log" "message: Game Over: Unlucky - You lost" || fail "win/$side: the second mover did not lose"
  fi
done
[ "$(sed -n 's/^board: //p' "$logs/win-east.log")" = "$(sed -n 's/^board: //p' "$logs/win-west.log")" ] ||
  fail "win: the two boards differ"

play_game draw "$draw_plan" carol dave
for side in east west; do
  has "$logs/draw-$side.log" "message: Game Over: The game was a draw" || fail "draw/$side: no draw"
  [ "$(sed -n 's/^board: //p' "$logs/draw-$side.log" | tr -d '.' | wc -c)" -eq 10 ] ||
    fail "draw/$side: the board is not full"
done

lan_stop "$server_pid" 10
zantor_log="$logs/zantor.log"
has "$zantor_log" "event: Registered with Directory Service" || fail "zantor: no registration event"
for alias in alice bob carol dave; do
  has "$zantor_log" "event: Alias '$alias' Registered" || fail "zantor: $alias not registered"
done
has "$zantor_log" "event: Game 'alice-bob' created" || fail "zantor: first game not created"
has "$zantor_log" "event: Game 'carol-dave' created" || fail "zantor: second game not created"
[ "$(grep -c "Disconnected$" "$zantor_log")" -ge 4 ] || fail "zantor: fewer than four disconnections"
grep -q "^resolved GameServer for $(lan_addr east)" "$logs/dirsvc.log" || fail "dirsvc: east never resolved"

if [ "$failures" -ne 0 ]; then
  for log in "$logs"/*.log; do show "$log"; done
  echo "$failures check(s) failed"
  exit 1
fi
echo "two games across four hosts: a win and a draw, each shown to both players"
