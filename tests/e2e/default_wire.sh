#!/usr/bin/env bash
# The wire of the programs without a key: one whole game (headless Zantor, two Quillet windows)
# and its directory exchange (REGISTER, RESOLVE, answer) on a simulated LAN, captured and cut
# into payloads (tests/e2e/wire_payloads.py). "record" keeps them in DIR; "check" compares them
# with those kept there, which were recorded from the build before the shared key existed. The
# first-move draw picks which of the two kept games applies (game.first-player1.txt or
# game.first-player2.txt): the moves and which client hears them follow from it.
#   default_wire.sh record|check DIR
#     (NNC_ZANTOR, NNC_QUILLET, NNC_DIRECTORY_SERVICE, NNC_GAME_TRACE, NNC_ZANTOR_SERVER)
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
: "${NNC_ZANTOR:?set by ctest (nnc_add_e2e)}" "${NNC_QUILLET:?set by ctest (nnc_add_e2e)}" "${NNC_DIRECTORY_SERVICE:?set by ctest (nnc_add_e2e)}" "${NNC_GAME_TRACE:?set by ctest (nnc_add_e2e)}"
lan_need Xvfb xdotool import tcpdump python3

mode=${1:?record or check}
kept=${2:?the folder of the kept payloads}
case "$mode" in record | check) ;; *) echo "usage: default_wire.sh record|check DIR" >&2; exit 2 ;; esac
# shellcheck disable=SC2034  # read by game_play.sh
GAME_HEADLESS=1

lan_init wire
lan_up directory server player1 player2
lan_xvfb_start 1280x1024x24
host_names=""
for host in directory server player1 player2; do host_names+="$(lan_addr "$host")=$host,"; done

# Every directory datagram passes the stand-in's host: broadcasts reach it, answers leave it.
udp_capture="$LAN_DIR/directory.pcap"
lan_exec_bg directory tcpdump -i eth0 -U -s 0 -w "$udp_capture" udp port 8008 or udp port 8002 \
  >"$LAN_DIR/tcpdump-udp.log" 2>&1
udp_pid=$LAN_PID
deadline=$(( SECONDS + 10 ))
until [ -s "$udp_capture" ]; do
  [ "$SECONDS" -lt "$deadline" ] || { echo "FAIL: tcpdump did not start"; cat "$LAN_DIR/tcpdump-udp.log"; exit 1; }
  sleep 0.1
done

status=0
game_start_server "$LAN_DIR" || status=1
if [ "$status" = 0 ]; then
  result=$(game_play "$LAN_DIR" win alice bob) || status=1
  echo "$result"
fi
game_stop_server || status=1
[ "$status" = 0 ] || { echo "FAIL: the game did not play"; exit 1; }
# Let the last segments reach the files (tcpdump -U writes each packet) before they are read.
sleep 1
lan_stop "$udp_pid"

first=player2
if game_trace | grep -qE "> $(lan_addr player1):[0-9]+ GameStart .*movesFirst=1\$"; then first=player1; fi
out="$LAN_DIR/payloads"
mkdir -p "$out"
python3 "$here/wire_payloads.py" udp "$udp_capture" "$host_names" >"$out/directory.txt"
python3 "$here/wire_payloads.py" tcp "$GAME_CAPTURE" "$host_names" >"$out/game.first-$first.txt"
echo "first mover: $first; $(wc -l <"$out/directory.txt") directory lines, $(wc -l <"$out/game.first-$first.txt") game records"

if [ "$mode" = record ]; then
  mkdir -p "$kept"
  cp "$out"/*.txt "$kept/"
  echo "recorded into $kept"
  exit 0
fi
failures=0
for file in directory.txt "game.first-$first.txt"; do
  if [ ! -f "$kept/$file" ]; then
    echo "FAIL: no kept $file in $kept"; failures=$(( failures + 1 ))
  elif ! diff -u "$kept/$file" "$out/$file"; then
    echo "FAIL: $file differs from the kept wire"; failures=$(( failures + 1 ))
  else
    echo "ok: $file as kept"
  fi
done
[ "$failures" -eq 0 ]
