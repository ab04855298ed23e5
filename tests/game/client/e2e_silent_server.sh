#!/usr/bin/env bash
# Three simulated hosts: the Directory Service stand-in on "dirsvc", a game server host "silent"
# that registers GameServer and then never answers a connection request, and Quillet on "east".
# East sends the silent host's frames to a hardware address that nobody on the LAN has, so its
# connection requests go out and vanish without a refusal, as behind a firewall that drops them.
# The blocking connect must give up after 5 s with the "Connect failed !" box, the window held
# still meanwhile, and leave the client unconnected with only "Done" to press.
#   e2e_silent_server.sh      (NNC_QUILLET_E2E_DRIVER, NNC_DIRECTORY_SERVICE: the binaries)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../scripts/lib/lan.sh
source "$here/../../../scripts/lib/lan.sh"
lan_enter "$@"

driver=${NNC_QUILLET_E2E_DRIVER:?set by ctest (nnc_add_e2e)}
directory=${NNC_DIRECTORY_SERVICE:?set by ctest (nnc_add_e2e)}
# Quillet gives up on a server host that does not answer after 5 s.
limit_ms=5000
# Held longer than the limit by at most this much: the box follows the failed connect at once.
slack_ms=3000
failures=0

fail() { echo "FAIL: $*"; failures=$(( failures + 1 )); }
show() { echo "--- $1"; cat "$1"; }
has() { grep -qxF -- "$2" "$1"; }

lan_init silent
lan_up dirsvc silent east
silent_address=$(lan_addr silent)
dirsvc_address=$(lan_addr dirsvc)
logs=$LAN_DIR

lan_exec_bg dirsvc "$directory" >"$logs/dirsvc.log" 2>&1
lan_wait_for "$logs/dirsvc.log" '^listening on 0\.0\.0\.0:8008' 10 || { show "$logs/dirsvc.log"; exit 1; }

# The silent host's one REGISTER datagram (50 bytes, in a single write), sent straight to the
# Directory Service.
lan_exec silent bash -c "{ printf 'REGISTER:GameServer:8000'; head -c 50 /dev/zero; } |
  dd bs=50 count=1 iflag=fullblock status=none >/dev/udp/$dirsvc_address/8008"
lan_wait_for "$logs/dirsvc.log" "^registered GameServer at ${silent_address//./\\.}:8000" 10 ||
  { show "$logs/dirsvc.log"; exit 1; }

ip -n "$(lan_ns east)" neigh replace "$silent_address" lladdr 02:00:00:00:00:01 dev eth0 nud permanent

lan_exec_bg east env QT_QPA_PLATFORM=offscreen "$driver" stalled-client 60 >"$logs/east.log" 2>&1
rc=0
lan_wait "$LAN_PID" 90 || rc=$?
log=$logs/east.log
[ "$rc" -eq 0 ] || fail "east ended with $rc"

held=$(sed -n 's/^held: //p' "$log" | head -n 1)
if [ -z "$held" ]; then
  fail "no box"
else
  # At least the limit: the host really stayed silent and the connect waited for it.
  [ "$held" -ge $(( limit_ms - 200 )) ] || fail "window held $held ms, less than the limit of $limit_ms ms"
  [ "$held" -le $(( limit_ms + slack_ms )) ] || fail "window held $held ms, more than the limit of $limit_ms ms"
fi
[ "$(grep -c '^message: ' "$log")" -eq 1 ] || fail "not exactly one box"
grep -q '^message: CNoughtsCrossesCLIENT: Connect failed ! ' "$log" || fail "no connect failure box"
has "$log" "contact: Received $silent_address:8000" || fail "the answer did not point at the silent host"
has "$log" "status: NOT connected to Game Server" || fail "shown as connected"
has "$log" "register: disabled" || fail "registration offered without a connection"
has "$log" "socket: closed" || fail "server socket left open"
has "$log" "ended" || fail "Done did not end the window"

if [ "$failures" -ne 0 ]; then
  for file in "$logs"/*.log; do show "$file"; done
  echo "$failures check(s) failed"
  exit 1
fi
echo "a silent server host: Connect failed ! after $held ms (limit $limit_ms ms)"
