#!/usr/bin/env bash
# Five Vorremund nodes on five simulated hosts and an observer on a sixth, all nodes started
# within half a second in an order that is not highest first, as a lab's machines boot. The
# nodes must agree on exactly one Master, the one with the highest identity value, and then only
# it may send (its heartbeats) for a while; when it ends, the others must elect the next highest
# the same way. On one /24 the last octet decides: elm wins, then dogwood.
#   tests/election/vorremund_e2e.sh    (NNC_VORREMUND, NNC_ELECTION_OBSERVER: the binaries)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
node_binary=${NNC_VORREMUND:?set by ctest (nnc_add_e2e)}
observer=${NNC_ELECTION_OBSERVER:?set by ctest (nnc_add_e2e)}

# shellcheck source=../../scripts/lib/lan.sh
source "$root/scripts/lib/lan.sh"
lan_enter "$@"
lan_init vorremnd
nodes=(ash birch cedar dogwood elm)
lan_up "${nodes[@]}" watcher

# The highest node is Master 30 s after its start (its sixth tick); the next highest takes over
# 25 to 30 s after the last heartbeat. The quiet window proves agreement, the hold that it lasts.
quiet_window=12
deadline=70
hold=20
logs=$LAN_DIR/logs
mkdir -p "$logs"

declare -A node_pid
start_node() {
  lan_exec_bg "$1" env QT_QPA_PLATFORM=offscreen "$node_binary" >"$logs/$1.log" 2>&1
  node_pid[$1]=$LAN_PID
}

# Observes from the watcher host until only $1 has sent heartbeats for the quiet window, then
# for the hold: no trigger and no other node's heartbeat may come.
expect_master() {
  local host=$1 log="$logs/observer-$1.log"
  echo "== waiting for $host ($(lan_addr "$host")) as the only Master"
  if lan_exec watcher "$observer" "$(lan_addr "$host")" "$quiet_window" "$deadline" "$hold" >"$log" 2>&1; then
    tail -n 3 "$log"
    return 0
  fi
  echo "FAIL: no lasting agreement on $host"; cat "$log"
  return 1
}

status=0
# Not highest first: the highest node starts third, the lowest first.
order=(ash cedar elm birch dogwood)
echo "== starting ${order[*]} within half a second"
for host in "${order[@]}"; do
  start_node "$host"
  lan_sleep 0.1
done

expect_master elm || status=1
for host in "${nodes[@]}"; do
  lan__running "${node_pid[$host]}" || { echo "FAIL: node on $host ended"; cat "$logs/$host.log"; status=1; }
done

if [ "$status" = 0 ]; then
  echo "== ending the Master on elm"
  lan_stop "${node_pid[elm]}"
  expect_master dogwood || status=1
fi

for host in "${nodes[@]}"; do lan_stop "${node_pid[$host]}"; done

exit "$status"
