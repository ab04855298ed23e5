#!/usr/bin/env bash
# A bounded flood of election datagrams (heartbeats, triggers, short, long and unknown ones, from
# twenty-four addresses above and below the node's own) against a real Vorremund that is Master.
# The node must live through it without pinning the CPU, and once the flood stops it must settle
# as the only Master again, as a watcher on another host hears.
#   vorremund_flood.sh      (NNC_VORREMUND, NNC_ELECTION_OBSERVER, NNC_HOSTILE_PEER: the binaries)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
node_binary=${NNC_VORREMUND:?set by ctest (nnc_add_e2e)}
observer=${NNC_ELECTION_OBSERVER:?set by ctest (nnc_add_e2e)}
peer=${NNC_HOSTILE_PEER:?set by ctest (nnc_add_e2e)}
# shellcheck source=../../scripts/lib/lan.sh
source "$root/scripts/lib/lan.sh"
lan_enter "$@"
flood_count=20000
cpu_limit_percent=80

lan_init vflood
lan_up node watcher flooder
logs=$LAN_DIR/logs
mkdir -p "$logs"
node_address=$(lan_addr node)
subnet=${node_address%.*}

# The flooder speaks from twenty-four addresses: eight below the node's, sixteen above it.
sources=()
for last in 2 3 4 5 6 7 8 9 $(seq 100 115); do
  lan_exec flooder ip addr add "$subnet.$last/24" dev eth0
  sources+=("$subnet.$last")
done

lan_exec_bg node env QT_QPA_PLATFORM=offscreen "$node_binary" >"$logs/node.log" 2>&1
node_pid=$LAN_PID

expect_master() {
  local what=$1 deadline=$2
  echo "== waiting for the node as the only Master ($what)"
  if lan_exec watcher "$observer" "$node_address" 12 "$deadline" >"$logs/observer-$what.log" 2>&1; then
    tail -n 2 "$logs/observer-$what.log"
    return 0
  fi
  echo "FAIL: the node is not the only Master ($what)"; tail -n 20 "$logs/observer-$what.log"
  return 1
}

# CPU time (user + system) of a process in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

status=0
expect_master before 90 || status=1

echo "== flood: $flood_count datagrams from ${#sources[@]} addresses"
before=$(cpu_ticks "$node_pid")
started=$SECONDS
lan_exec flooder "$peer" flood-election 255.255.255.255 "$flood_count" "${sources[@]}" || status=1
# The node takes what arrives into its own queue and handles all of it at each poll; measure it
# while it works through the flood.
lan_sleep 10
ticks=$(( $(cpu_ticks "$node_pid") - before ))
elapsed=$(( SECONDS - started ))
percent=$(( ticks * 100 / $(getconf CLK_TCK) / (elapsed > 0 ? elapsed : 1) ))
echo "== node CPU while flooded: ${percent}% of one core over ${elapsed}s"
[ "$percent" -lt "$cpu_limit_percent" ] || { echo "FAIL: the node pinned the CPU"; status=1; }
lan__running "$node_pid" || { echo "FAIL: the node ended under the flood"; cat "$logs/node.log"; exit 1; }

expect_master after 180 || status=1
lan__running "$node_pid" || { echo "FAIL: the node ended"; status=1; }
lan_stop "$node_pid"
exit "$status"
