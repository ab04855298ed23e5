#!/usr/bin/env bash
# The election with the shared key against without, in the same run and build: a group of N
# vorremund-node on N simulated hosts, let go together, first without a key, then with one (the
# same hosts, the same order). For each: how long until the highest node is Master, the most
# Masters at once (the states sampled every 0.2 s), what the group sent until 10 s after that
# (datagrams and bytes leaving the hosts' interfaces), how long a fail-over takes once the Master
# ends, and the processor time the nodes used. Prints one Markdown table.
#   bench/election_key/key_against_plain.sh [N]   (default 20; run through scripts/privnet)
#   NNC_VORREMUND_NODE, NNC_LAN_NOUGHTS_CROSSES_KEY: the binaries (default: build/release, else
#   build/debug)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build/release
[ -x "$build/programs/vorremund-node" ] || build=$root/build/debug
node_binary=${NNC_VORREMUND_NODE:-$build/programs/vorremund-node}
keytool=${NNC_LAN_NOUGHTS_CROSSES_KEY:-$build/programs/lan-noughts-crosses-key}
# shellcheck source=../../scripts/lib/lan.sh
source "$root/scripts/lib/lan.sh"
lan_enter "$@"
# shellcheck source=../../tests/election/key/key_lan.sh
source "$root/tests/election/key/key_lan.sh"
count=${1:-20}
lan_init vkeybench
hosts=()
for (( i = 1; i <= count; i++ )); do hosts+=("$(printf 'b%02d' "$i")"); done
lan_up "${hosts[@]}"
highest=${hosts[count - 1]}
next=${hosts[count - 2]}
key=$LAN_DIR/key
"$keytool" new "$key" >/dev/null

# Datagrams and bytes that left all hosts' interfaces so far.
sent_totals() {
  local host packets=0 bytes=0 p b
  for host in "${hosts[@]}"; do
    read -r p b < <(ip netns exec "$(lan_ns "$host")" sh -c \
      'cat /sys/class/net/eth0/statistics/tx_packets /sys/class/net/eth0/statistics/tx_bytes' | paste -sd' ')
    packets=$(( packets + p )); bytes=$(( bytes + b ))
  done
  echo "$packets $bytes"
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }

# One group: $1 its name, the rest vorremund-node's options. Prints a table row.
run_group() {
  local name=$1 host started master_s p0 b0 p1 b1 ended failover_s ticks=0 most
  shift
  logs=$LAN_DIR/logs-$name
  mkdir -p "$logs"
  read -r p0 b0 < <(sent_totals)
  started=$EPOCHREALTIME
  for host in "${hosts[@]}"; do start_keyed_node "$host" "$@"; done
  start_sampler "${hosts[@]}"
  wait_state "$highest" Master 60 || { echo "$name: no Master" >&2; return 1; }
  master_s=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
  lan_sleep 10
  read -r p1 b1 < <(sent_totals)
  ended=$EPOCHREALTIME
  for host in "${hosts[@]}"; do ticks=$(( ticks + $(cpu_ticks "${node_pid[$host]}") )); done
  stop_node "$highest"
  wait_state "$next" Master 60 || { echo "$name: no fail-over" >&2; return 1; }
  failover_s=$(awk -v a="$ended" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
  kill "$sampler_pid" 2>/dev/null || true
  wait "$sampler_pid" 2>/dev/null || true
  most=$(awk 'BEGIN { m = 0 } $1 > m { m = $1 } END { print m }' "$logs/samples")
  for host in "${hosts[@]}"; do [ "$host" = "$highest" ] || lan_stop "${node_pid[$host]}"; done
  printf '| %s | %s s | %s | %d | %d | %.1f | %s s | %d ms |\n' "$name" "$master_s" "$most" \
    $(( p1 - p0 )) $(( b1 - b0 )) "$(awk -v b=$(( b1 - b0 )) -v p=$(( p1 - p0 )) 'BEGIN { printf "%.1f", b / p }')" \
    "$failover_s" $(( ticks * 1000 / $(getconf CLK_TCK) ))
}

echo "$count vorremund-node ($(basename "$(dirname "$(dirname "$node_binary")")") build), let go together; sent: until 10 s after the first Master, Ethernet frames"
echo
echo "| group | to Master | most Masters at once | frames sent | bytes sent | bytes per frame | fail-over | node CPU until then |"
echo "|---|---|---|---|---|---|---|---|"
run_group "without a key"
run_group "with a key" --key-file "$key"
