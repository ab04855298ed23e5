#!/usr/bin/env bash
# The election's wire without a key: three vorremund-node (n1 < n2 < n3) started together on a
# simulated LAN elect n3, which sends heartbeats (stage 1); n3 ends and n2 takes over and sends
# heartbeats (stage 2). Every election datagram is captured on the LAN's bridge and cut into
# payloads (tests/e2e/wire_payloads.py election): per stage and sender, named by its rank (rank1
# the highest identity), the payloads in the order sent, a payload repeated back to back once.
# "record" keeps them in DIR; "check" compares them with election.txt kept there, which was
# recorded from the build before the shared key existed.
#   default_wire_election.sh record|check DIR   (NNC_VORREMUND_NODE)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib="$here/../../scripts/lib"
# shellcheck source=../../scripts/lib/lan.sh
source "$lib/lan.sh"
lan_enter "$@"
node_binary=${NNC_VORREMUND_NODE:?set by ctest (nnc_add_e2e)}
lan_need tcpdump python3

mode=${1:?record or check}
kept=${2:?the folder of the kept payloads}
case "$mode" in record | check) ;; *) echo "usage: default_wire_election.sh record|check DIR" >&2; exit 2 ;; esac
# Past the three ticks' wait for a heartbeat and the three ticks' candidacy, with room for a
# candidacy restarted by a late trigger.
election_limit=45
# Heartbeats the Master sends (one a 5 s tick) before its stage ends.
heartbeat_hold=11

lan_init ewire
lan_up n1 n2 n3
logs=$LAN_DIR/logs
mkdir -p "$logs"
# Addresses rise in the order the hosts came up and share their first three octets, so the
# identity order is theirs: n3 outweighs n2, n2 outweighs n1.
ranks="$(lan_addr n3)=rank1,$(lan_addr n2)=rank2,$(lan_addr n1)=rank3"

capture="$LAN_DIR/election.pcap"
ip netns exec "$(cat "$LAN_DIR/switch")" tcpdump -i br0 -U -s 0 -w "$capture" udp port 8005 \
  >"$logs/tcpdump.log" 2>&1 &
capture_pid=$!
deadline=$(( SECONDS + 10 ))
until [ -s "$capture" ]; do
  [ "$SECONDS" -lt "$deadline" ] || { echo "FAIL: tcpdump did not start"; cat "$logs/tcpdump.log"; exit 1; }
  sleep 0.1
done

declare -A node_pid
for host in n1 n2 n3; do
  lan_exec_bg "$host" env -u DISPLAY "$node_binary" >"$logs/$host.log" 2>"$logs/$host.err"
  node_pid[$host]=$LAN_PID
done

# Waits up to $2 s until host $1 has printed that it is Master.
wait_master() {
  lan_wait_for "$logs/$1.log" '^state: Master' "$2" ||
    { echo "FAIL: $1 was not Master within $2 s"; cat "$logs/$1.log" "$logs/$1.err"; return 1; }
  echo "ok: $1 is Master"
}

wait_master n3 "$election_limit" || exit 1
lan_sleep "$heartbeat_hold"
split=$(date +%s.%N)
lan_stop "${node_pid[n3]}"
echo "== n3 ended"
wait_master n2 $(( election_limit + 5 )) || exit 1
lan_sleep "$heartbeat_hold"
for host in n1 n2; do lan_stop "${node_pid[$host]}"; done
# Let the last datagrams reach the file (tcpdump -U writes each packet) before it is read.
sleep 1
lan_stop "$capture_pid"

out="$LAN_DIR/payloads"
mkdir -p "$out"
python3 "$here/wire_payloads.py" election "$capture" "$ranks" "$split" >"$out/election.txt"
echo "$(wc -l <"$out/election.txt") election lines"

if [ "$mode" = record ]; then
  mkdir -p "$kept"
  cp "$out/election.txt" "$kept/"
  echo "recorded into $kept"
  exit 0
fi
if [ ! -f "$kept/election.txt" ]; then
  echo "FAIL: no kept election.txt in $kept"; exit 1
fi
if ! diff -u "$kept/election.txt" "$out/election.txt"; then
  echo "FAIL: election.txt differs from the kept wire"; exit 1
fi
echo "ok: election.txt as kept"
