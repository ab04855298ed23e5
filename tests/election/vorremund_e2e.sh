#!/usr/bin/env bash
# Three Vorremund nodes on three simulated hosts and an observer on a fourth. The nodes must
# agree on exactly one Master, the one with the highest identity value; when it ends, the other
# two must elect the higher of them. On one /24 the last octet decides, so the third host wins,
# then the second.
#   tests/election/vorremund_e2e.sh VORREMUND ELECTION_OBSERVER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
node_binary=$(realpath "${1:?usage: vorremund_e2e.sh VORREMUND ELECTION_OBSERVER}")
observer=$(realpath "${2:?usage: vorremund_e2e.sh VORREMUND ELECTION_OBSERVER}")

lan_lib="$root/scripts/lib/lan.sh"
# shellcheck source=../../scripts/lib/lan.sh
source "$lan_lib"
lan_enter "$@"
lan_init vorremnd
lan_up ash birch cedar watcher

# A lone node is Master about 30 s after start; a contested election takes a few ticks more.
quiet_window=12
deadline=90
logs=$LAN_DIR/logs
mkdir -p "$logs"

declare -A node_pid
start_node() {
  lan_exec_bg "$1" env QT_QPA_PLATFORM=offscreen "$node_binary" >"$logs/$1.log" 2>&1
  node_pid[$1]=$LAN_PID
}

# Observes from the watcher host until only $1 sends heartbeats for the quiet window.
expect_master() {
  local host=$1 log="$logs/observer-$1.log"
  echo "== waiting for $host ($(lan_addr "$host")) as the only Master"
  if lan_exec watcher "$observer" "$(lan_addr "$host")" "$quiet_window" "$deadline" >"$log" 2>&1; then
    tail -n 3 "$log"
    return 0
  fi
  echo "FAIL: no agreement on $host"; cat "$log"
  return 1
}

status=0
# The protocol can go on electing for ever when lower nodes' ticks fall just before the
# highest node's: each lower node that times out restarts the highest Candidate's three-tick
# wait. Starting the nodes highest first, 1.5 s apart, puts the highest node's ticks first in
# every 5 s round, so the election settles within about 30 s and the next one as surely.
for host in cedar birch ash; do
  start_node "$host"
  lan_sleep 1.5
done

expect_master cedar || status=1
for host in ash birch cedar; do
  lan__running "${node_pid[$host]}" || { echo "FAIL: node on $host ended"; cat "$logs/$host.log"; status=1; }
done

if [ "$status" = 0 ]; then
  echo "== ending the Master on cedar"
  lan_stop "${node_pid[cedar]}"
  expect_master birch || status=1
fi

for host in ash birch cedar; do lan_stop "${node_pid[$host]}"; done

exit "$status"
