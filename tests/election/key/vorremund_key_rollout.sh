#!/usr/bin/env bash
# A LAN of three vorremund-node (n1 < n2 < n3) moves from no key to a key in stages, then rotates
# its key, and never has two Masters: the nodes' states are sampled every 0.2 s all along.
#   Rollout, each host restarted into its next stage (the Master last, which moves the Master):
#     stage 0: no key
#     stage 1: --key-file --accept-unsigned --send-unsigned  (hears and speaks both wires)
#     stage 2: --key-file --accept-unsigned                  (speaks the keyed wire only)
#     stage 3: --key-file                                    (the keyed wire only)
#   n1 and n2 go to stage 1 under the Master n3 at stage 0 and must stay its Slaves; then n3 goes
#   to stage 1 and a Master is elected; then n1 goes to stage 2 and n2 to stage 3 (every stage
#   but 0 at once) under the Master at stage 1 and stay its Slaves; then the Master and n1 go to
#   stage 3 and a Master is elected.
#   Rotation, by editing each host's copy of the key file and SIGHUP, one host after the other,
#   without a restart: key 1 alone -> 1,2 -> 2,1 -> 2 alone. The Master stays Master throughout,
#   and no node says "Key mismatch" or refuses a datagram with a code.
#   vorremund_key_rollout.sh rollout|rotation   (NNC_VORREMUND_NODE, NNC_LAN_NOUGHTS_CROSSES_KEY)
# The two parts run apart (each starts its group anew), so that they can run side by side.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
node_binary=${NNC_VORREMUND_NODE:?set by ctest (nnc_add_e2e)}
keytool=${NNC_LAN_NOUGHTS_CROSSES_KEY:?set by ctest (nnc_add_e2e)}
# shellcheck source=../../../scripts/lib/lan.sh
source "$root/scripts/lib/lan.sh"
lan_enter "$@"
# shellcheck source=key_lan.sh
source "$here/key_lan.sh"
part=${1:-}
case $part in
  rollout|rotation) ;;
  *) echo "usage: $0 rollout|rotation" >&2; exit 2 ;;
esac

lan_init vkeyrol
lan_up n1 n2 n3
logs=$LAN_DIR/logs
mkdir -p "$logs"
master_limit=45
# Long enough for a heartbeat (every 5 s) to reach every node under the stage.
settle=6
status=0

master_key=$LAN_DIR/key
"$keytool" new "$master_key" >"$logs/key1.id"
# Each host's own copy of the key file, as an operator copies it to each host.
copy_key() { install -m 600 "$master_key" "$LAN_DIR/key-$1"; }
for host in n1 n2 n3; do copy_key "$host"; done

stage_options() {
  case $2 in
    0) ;;
    1) echo "--key-file $LAN_DIR/key-$1 --accept-unsigned --send-unsigned" ;;
    2) echo "--key-file $LAN_DIR/key-$1 --accept-unsigned" ;;
    3) echo "--key-file $LAN_DIR/key-$1" ;;
  esac
}

# Restarts host $1 into stage $2.
move() {
  local options
  options=$(stage_options "$1" "$2")
  echo "== $1 to stage $2"
  stop_node "$1"
  # shellcheck disable=SC2086 # the options are words
  start_keyed_node "$1" $options
}

# The one Master among the three, waiting up to $1 s for one.
wait_master() {
  local deadline=$(( SECONDS + $1 )) host
  while :; do
    for host in n1 n2 n3; do
      [ "$(current_state "$host")" != Master ] || { echo "$host"; return 0; }
    done
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# Every host but the Master $1 is Slave and heard its heartbeat since the mark of its log.
expect_slaves_hear() {
  local master=$1 host
  for host in n1 n2 n3; do
    [ "$host" != "$master" ] || continue
    expect_current_state "$host" Slave || return 1
    tail -n +"${mark[$host]}" "$logs/$host.log" | grep -qx 'S recd M_Heartbeat' ||
      { echo "FAIL: $host heard no heartbeat of $master"; return 1; }
  done
  expect_current_state "$master" Master
}
declare -A mark
set_marks() { local host; for host in n1 n2 n3; do mark[$host]=$(( $(wc -l <"$logs/$host.log") + 1 )); done; }

rollout() {
  local host others=()
  for host in n1 n2 n3; do start_keyed_node "$host"; done
  start_sampler n1 n2 n3
  master=$(wait_master "$master_limit") || { echo "FAIL: no Master without a key"; exit 1; }
  echo "ok: $master is Master without a key"

  move n1 1
  move n2 1
  lan_sleep 1
  set_marks
  lan_sleep "$settle"
  expect_slaves_hear "$master" || status=1

  move n3 1
  lan_sleep 1
  master=$(wait_master "$master_limit") || { echo "FAIL: no Master at stage 1"; exit 1; }
  echo "ok: $master is Master at stage 1"
  for host in n1 n2 n3; do [ "$host" = "$master" ] || others+=("$host"); done
  move "${others[0]}" 2
  move "${others[1]}" 3
  lan_sleep 1
  set_marks
  lan_sleep "$settle"
  expect_slaves_hear "$master" || status=1

  move "$master" 3
  move "${others[0]}" 3
  lan_sleep 1
  master=$(wait_master "$master_limit") || { echo "FAIL: no Master at stage 3"; exit 1; }
  echo "ok: $master is Master with the key alone"
}

# Each host's copy of the master copy, and SIGHUP, one host after the other; then a heartbeat
# round under the new keys.
reread_all() {
  local host rereads deadline
  echo "== rotation: $("$keytool" list "$master_key" | paste -sd,)"
  for host in n1 n2 n3; do
    copy_key "$host"
    rereads=$(grep -c "^Key file .*key-$host reread" "$logs/$host.log") || rereads=0
    kill -HUP "${node_pid[$host]}"
    deadline=$(( SECONDS + 5 ))
    until [ "$(grep -c "^Key file .*key-$host reread" "$logs/$host.log")" -gt "$rereads" ]; do
      [ "$SECONDS" -lt "$deadline" ] || { echo "FAIL: $host did not reread its key file"; status=1; break; }
      sleep 0.1
    done
    lan_sleep 0.5
  done
  set_marks
  lan_sleep "$settle"
  expect_slaves_hear "$master" || status=1
}
rotation() {
  local host
  # shellcheck disable=SC2046 # the options are words
  for host in n1 n2 n3; do start_keyed_node "$host" $(stage_options "$host" 3); done
  start_sampler n1 n2 n3
  master=$(wait_master "$master_limit") || { echo "FAIL: no Master with key 1"; exit 1; }
  echo "ok: $master is Master with key 1 alone"
  "$keytool" add "$master_key" >"$logs/key2.id"
  reread_all
  "$keytool" promote "$master_key" "$(cat "$logs/key2.id")" >/dev/null
  reread_all
  "$keytool" drop "$master_key" "$(cat "$logs/key1.id")" >/dev/null
  reread_all
}

if [ "$part" = rollout ]; then rollout; else rotation; fi
stop_sampler || status=1
for host in n1 n2 n3; do
  if grep -E 'Key mismatch|: (bad code|malformed|unknown key|replay)' "$logs/$host.err"; then
    echo "FAIL: $host refused a datagram with a code"; status=1
  fi
  lan_stop "${node_pid[$host]}"
done
exit "$status"
