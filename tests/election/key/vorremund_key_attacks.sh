#!/usr/bin/env bash
# The election under a shared key against an attacker on the LAN who does not hold it. Three
# vorremund-node with the key (n1 < n2 < n3) elect n3; a forger records one of n3's heartbeats
# and sends, to a Slave: the recording again (replay), the recording from another, higher address
# (bad code), one byte less and one more (malformed), plain heartbeats and triggers from higher
# addresses (no code); a node with another key, higher than all (rogue), runs beside them. Each is
# refused with its cause on the victim's standard error (the rogue as a key mismatch), and n3
# stays Master. Then n3 ends: n2 must be Master within 31 s, as without a key. n3 starts again
# (a new session): the old recording sent to the Master n2 is refused as a replay and n2 stays
# Master; n1 starts again (it forgot every session): the recording sent to it is refused as a
# replay. The nodes' states are sampled all along: never two Masters among n1 to n3.
#   vorremund_key_attacks.sh   (NNC_VORREMUND_NODE, NNC_ELECTION_FORGER, NNC_LAN_NOUGHTS_CROSSES_KEY)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
node_binary=${NNC_VORREMUND_NODE:?set by ctest (nnc_add_e2e)}
forger=${NNC_ELECTION_FORGER:?set by ctest (nnc_add_e2e)}
keytool=${NNC_LAN_NOUGHTS_CROSSES_KEY:?set by ctest (nnc_add_e2e)}
# shellcheck source=../../../scripts/lib/lan.sh
source "$root/scripts/lib/lan.sh"
lan_enter "$@"
# shellcheck source=key_lan.sh
source "$here/key_lan.sh"

lan_init vkeyatk
lan_up forger n1 n2 n3 rogue
logs=$LAN_DIR/logs
mkdir -p "$logs"
key=$LAN_DIR/key
other_key=$LAN_DIR/other-key
"$keytool" new "$key" >/dev/null
"$keytool" new "$other_key" >"$logs/other-key.id"
status=0
failover_limit=31

for host in n1 n2 n3; do start_keyed_node "$host" --key-file "$key"; done
start_sampler n1 n2 n3
wait_state n3 Master 45 || { echo "FAIL: n3 never became Master"; exit 1; }
echo "ok: n3 is Master"

echo "== recording one of n3's heartbeats"
lan_exec forger "$forger" record "$logs/recorded" 1 12 || { echo "FAIL: nothing recorded"; exit 1; }
read -r recorded_from _ <"$logs/recorded"
[ "$recorded_from" = "$(lan_addr n3)" ] || { echo "FAIL: recorded from $recorded_from, not n3"; status=1; }

subnet=${recorded_from%.*}
victim=$(lan_addr n1)
attack() {
  lan_exec forger "$forger" send "$logs/recorded" "$1" "$2" "$victim" >>"$logs/forger.log" ||
    { echo "FAIL: the forger could not send $1"; status=1; }
}
attack replay -
attack moved "$subnet.200:8005"
attack truncated -
attack overlong -
attack plain-heartbeat "$subnet.201:8005"
attack plain-trigger "$subnet.202:8005"
start_keyed_node rogue --key-file "$other_key"
n3=$(lan_addr n3)
expect_line n1 "Refused datagram from $n3: replay" || status=1
expect_line n1 "Refused datagram from $subnet.200: bad code" || status=1
expect_line n1 "Refused datagram from $n3: malformed" || status=1
expect_line n1 "Refused datagram from $subnet.201: no code" || status=1
expect_line n1 "Refused datagram from $subnet.202: no code" || status=1
expect_line n1 "Key mismatch: $(lan_addr rogue) uses key $(cat "$logs/other-key.id")" || status=1
lan_sleep 6
expect_current_state n3 Master || status=1
expect_current_state n1 Slave || status=1

echo "== ending the Master n3"
ended_at=$SECONDS
stop_node n3
wait_state n2 Master $(( failover_limit + 5 )) || { echo "FAIL: n2 never became Master"; status=1; }
failover=$(( SECONDS - ended_at ))
echo "== fail-over took ${failover} s"
[ "$failover" -le "$failover_limit" ] || { echo "FAIL: the fail-over took ${failover} s"; status=1; }

echo "== n3 starts again; the old recording to the Master n2"
start_keyed_node n3 --key-file "$key"
lan_sleep 2
victim=$(lan_addr n2)
attack replay -
expect_line n2 "Refused datagram from $n3: replay" || status=1
echo "== n1 starts again; the old recording to it"
stop_node n1
start_keyed_node n1 --key-file "$key"
lan_sleep 2
victim=$(lan_addr n1)
attack replay -
expect_line n1 "Refused datagram from $n3: replay" 10 2 || status=1
lan_sleep 6
expect_current_state n2 Master || status=1
expect_current_state n3 Slave || status=1

stop_sampler || status=1
exit "$status"
