#!/usr/bin/env bash
# Two simulated hosts: a broadcast to 255.255.255.255 from one reaches the other and comes back
# to the sender's own socket bound to 0.0.0.0, each host's name resolves to its LAN address, and
# a host cut off from the bridge receives nothing.
#   lan_broadcast.sh            (NNC_NETPROBE: the probe's path)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/lib/lan.sh
source "$here/../../scripts/lib/lan.sh"
lan_enter "$@"

probe=${NNC_NETPROBE:?set by ctest (nnc_add_e2e)}
port=8005
failures=0

fail() { echo "FAIL: $*"; failures=$(( failures + 1 )); }

lan_init e2e
lan_up alpha beta

for host in alpha beta; do
  lan_exec "$host" "$probe" resolve - "$(lan_addr "$host")" || fail "$host: own name"
  for other in alpha beta; do
    lan_exec "$host" "$probe" resolve "$other" "$(lan_addr "$other")" || fail "$host: $other"
  done
  # shellcheck disable=SC2016 # expanded by the host's shell
  lan_exec "$host" sh -c '[ "$(uname -n)" = "$1" ]' sh "$host" || fail "$host: host name"
done

# Sends a broadcast from $1 and expects it at $2 when $3 is "arrives", or not when "lost".
broadcast_case() {
  local sender=$1 receiver=$2 expect=$3 message="probe-$1-$RANDOM" log="$LAN_DIR/$2.log" rc=0
  # A datagram that arrives ends the wait at once; only the lost case waits the whole time.
  local wait_ms=10000
  [ "$expect" = arrives ] || wait_ms=1500
  lan_exec_bg "$receiver" "$probe" recv "$port" "$message" "$wait_ms" >"$log" 2>&1
  local receiver_pid=$LAN_PID
  lan_wait_for "$log" '^ready$' 10 || { fail "$receiver: receiver not ready"; cat "$log"; return; }
  lan_exec "$sender" "$probe" send "$port" "$message" 10000 ||
    fail "$sender: own broadcast did not come back to its socket"
  lan_wait "$receiver_pid" 20 || rc=$?
  case "$expect:$rc" in
    arrives:0)
      grep -qx "from $(lan_addr "$sender")" "$log" || { fail "$receiver: wrong source"; cat "$log"; } ;;
    lost:1) ;;
    *) fail "$sender -> $receiver: expected the broadcast to be $expect, receiver exit $rc"; cat "$log" ;;
  esac
}

broadcast_case alpha beta arrives
broadcast_case beta alpha arrives
lan_link_down beta
broadcast_case alpha beta lost
lan_link_up beta

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "simulated LAN: broadcasts, self-delivery and name resolution work"
