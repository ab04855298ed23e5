#!/usr/bin/env bash
# Hostile clients against the real Zantor, enabled through its window under Xvfb, on a simulated
# LAN. After each attack the process must still run and two fresh clients must play a whole game
# through it.
# With --headless the server is "Zantor --headless" instead.
#   zantor_hostile.sh [--headless] [ATTACK...]
#     (NNC_HOSTILE_PEER, NNC_ZANTOR, NNC_DIRECTORY_SERVICE, NNC_GAME_TRACE: the binaries)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
peer=${NNC_HOSTILE_PEER:?set by ctest (nnc_add_e2e)}
# shellcheck source=../../scripts/lib/lan.sh
source "$root/scripts/lib/lan.sh"
lan_enter "$@"
# shellcheck source=../../scripts/lib/gui.sh
source "$root/scripts/lib/gui.sh"
# shellcheck source=../../scripts/lib/game_play.sh
source "$root/scripts/lib/game_play.sh"
: "${NNC_ZANTOR:?set by ctest (nnc_add_e2e)}" "${NNC_DIRECTORY_SERVICE:?set by ctest (nnc_add_e2e)}" "${NNC_GAME_TRACE:?set by ctest (nnc_add_e2e)}"
lan_need Xvfb xdotool tcpdump

if [ "${1:-}" = --headless ]; then
  GAME_HEADLESS=1
  shift
fi
attacks=("$@")
[ "${#attacks[@]}" -gt 0 ] ||
  attacks=(trickle two-in-one bad-types long-name format-alias reset-mid-game eleven no-reader burst)

lan_init zhostile
lan_up directory server attacker player1
lan_xvfb_start 1280x1024x24
shots=$LAN_DIR/shots
mkdir -p "$shots"
game_start_server "$shots" || { cat "$LAN_DIR/zantor.log"; exit 1; }
server=$(lan_addr server)

# Connections the server still holds or has yet to accept (closed ones wait in the backlog).
pending_connections() {
  lan_exec server ss -Htn state established state close-wait state syn-recv "( sport = :$GAME_PORT )" | wc -l
}
settle() {
  local deadline=$(( SECONDS + 90 ))
  while [ "$(pending_connections)" -gt 0 ]; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "server still holds $(pending_connections) connections"; return 1; }
    sleep 0.5
  done
}

failures=0
for attack in "${attacks[@]}"; do
  settle || failures=$(( failures + 1 ))
  echo "== attack: $attack"
  if ! lan_exec attacker timeout 150 "$peer" attack "$server" "$GAME_PORT" "$attack"; then
    echo "FAIL: $attack: the server did not react as expected"
    failures=$(( failures + 1 ))
  fi
  if ! lan__running "$GAME_SERVER_PID"; then
    echo "FAIL: Zantor ended during $attack"; cat "$LAN_DIR/zantor.log"
    exit 1
  fi
  settle || failures=$(( failures + 1 ))
  if ! lan_exec player1 timeout 60 "$peer" play "$server" "$GAME_PORT"; then
    echo "FAIL: no whole game after $attack"
    failures=$(( failures + 1 ))
  fi
done

lan__running "$GAME_SERVER_PID" || { echo "FAIL: Zantor ended"; exit 1; }
if [ "$GAME_HEADLESS" = 1 ]; then
  game_stop_server || failures=$(( failures + 1 ))
else
  gui_window "$GAME_SERVER_PID" "SERVER" 10 >/dev/null || { echo "FAIL: Zantor's window is gone"; failures=$(( failures + 1 )); }
  lan_screenshot "$shots/after-attacks.png" 2>/dev/null || true
  lan_stop "$GAME_SERVER_PID"
fi
echo "== ${#attacks[@]} attacks, $failures failures"
[ "$failures" -eq 0 ]
