#!/usr/bin/env bash
# "Zantor --headless --port N" listens on N: on a simulated host of its own it is started with a
# port other than the default, two clients on another host play a whole game through N, and
# nothing listens on the default port meanwhile.
#   headless_port.sh       (NNC_ZANTOR, NNC_HOSTILE_PEER: the binaries)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/lib/lan.sh
source "$here/../../scripts/lib/lan.sh"
lan_enter "$@"
: "${NNC_ZANTOR:?set by ctest (nnc_add_e2e)}" "${NNC_HOSTILE_PEER:?set by ctest (nnc_add_e2e)}"

game_port=8100 default_port=8000
lan_init hport
lan_up server player
server=$(lan_addr server)

lan_exec_bg server env -u DISPLAY "$NNC_ZANTOR" --headless --port "$game_port" >"$LAN_DIR/zantor.log" 2>"$LAN_DIR/zantor.err"
zantor=$LAN_PID
if ! lan_wait_for "$LAN_DIR/zantor.log" '^Registered with Directory Service$' 10; then
  echo "FAIL: Zantor --headless --port $game_port wrote no registration line"; cat "$LAN_DIR/zantor.log" "$LAN_DIR/zantor.err"
  exit 1
fi

status=0
listening() { lan_exec server ss -Htln "( sport = :$1 )" | wc -l; }
[ "$(listening "$game_port")" -eq 1 ] || { echo "FAIL: nothing listens on port $game_port"; status=1; }
[ "$(listening "$default_port")" -eq 0 ] || { echo "FAIL: something listens on port $default_port"; status=1; }
if lan_exec player timeout 60 "$NNC_HOSTILE_PEER" play "$server" "$game_port"; then
  echo "ok: a whole game through $server:$game_port"
else
  echo "FAIL: no whole game through $server:$game_port"; status=1
fi
player=$(lan_addr player)
grep -q "^Client $player Connected$" "$LAN_DIR/zantor.log" || { echo "FAIL: Zantor logged no client from $player"; status=1; }

kill -TERM "$zantor"
rc=0
lan_wait "$zantor" 10 >/dev/null || rc=$?
[ "$rc" -eq 0 ] || { echo "FAIL: Zantor ended with status $rc after SIGTERM"; status=1; }
[ ! -s "$LAN_DIR/zantor.err" ] || { echo "FAIL: Zantor wrote errors:"; cat "$LAN_DIR/zantor.err"; status=1; }
exit "$status"
