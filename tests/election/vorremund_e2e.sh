#!/usr/bin/env bash
# Five Vorremund nodes on five simulated hosts and an observer on a sixth, all nodes started
# within half a second in an order that is not highest first, as a lab's machines boot. The
# nodes must agree on exactly one Master, the one with the highest identity value, and then only
# it may send (its heartbeats) for a while; when it ends, the others must elect the next highest
# the same way. On one /24 the last octet decides: elm wins, then dogwood.
# With --headless, birch, dogwood and elm run "Vorremund --headless --on-state" (a script that
# logs each state it is given) beside windowed ash and cedar: the group must behave the same,
# each headless node must report its states and its command's ends, and SIGTERM must end the
# Master with status 0.
#   tests/election/vorremund_e2e.sh [--headless]    (NNC_VORREMUND, NNC_ELECTION_OBSERVER: the binaries)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
node_binary=${NNC_VORREMUND:?set by ctest (nnc_add_e2e)}
observer=${NNC_ELECTION_OBSERVER:?set by ctest (nnc_add_e2e)}

# shellcheck source=../../scripts/lib/lan.sh
source "$root/scripts/lib/lan.sh"
lan_enter "$@"
headless=0
[ "${1:-}" != --headless ] || headless=1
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

# The on-state command of the headless nodes: one line per state it is started for, with the
# state before, in a log of its host.
hook=$LAN_DIR/log-role
cat >"$hook" <<HOOK
#!/bin/sh
echo "\$1 from \${VORREMUND_OLD_STATE:-nothing}" >>"$logs/\$(hostname).roles"
HOOK
chmod +x "$hook"

declare -A node_pid
is_headless() { [ "$headless" = 1 ] && case $1 in birch | dogwood | elm) true ;; *) false ;; esac; }
start_node() {
  if is_headless "$1"; then
    lan_exec_bg "$1" env -u DISPLAY "$node_binary" --headless --on-state "$hook" \
      >"$logs/$1.log" 2>"$logs/$1.err"
  else
    lan_exec_bg "$1" env QT_QPA_PLATFORM=offscreen "$node_binary" >"$logs/$1.log" 2>&1
  fi
  node_pid[$1]=$LAN_PID
}

# What a headless node reported of its states: a "state:" line for its first state (Slave) and
# each change, ending with LAST; its command started for each of them with the state before
# (logged by the command), and each run's end reported as a line.
expect_states() {
  local host=$1 last=$2 states=() expected=() previous=nothing state
  mapfile -t states < <(sed -n 's/^state: //p' "$logs/$host.log")
  if [ "${states[0]:-}" != Slave ] || [ "${states[-1]:-}" != "$last" ]; then
    echo "FAIL: $host's state lines are '${states[*]}': not from Slave to $last"; return 1
  fi
  for state in "${states[@]}"; do expected+=("$state from $previous"); previous=$state; done
  lan_wait_for "$logs/$host.roles" "^${expected[-1]}\$" 10 >/dev/null || true
  [ "$(cat "$logs/$host.roles")" = "$(printf '%s\n' "${expected[@]}")" ] ||
    { echo "FAIL: $host's command logged '$(paste -sd, "$logs/$host.roles")' for '${states[*]}'"; return 1; }
  lan_wait_for "$logs/$host.log" "^on-state $last: exit status 0\$" 10 >/dev/null ||
    { echo "FAIL: $host reported no end of its command for $last"; return 1; }
  echo "ok: $host reported ${states[*]}, and its command ran for each"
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

if [ "$status" = 0 ] && [ "$headless" = 1 ]; then
  expect_states elm Master || status=1
  expect_states birch Slave || status=1
fi

if [ "$status" = 0 ]; then
  echo "== ending the Master on elm"
  if [ "$headless" = 1 ]; then
    kill -TERM "${node_pid[elm]}"
    elm_status=0
    lan_wait "${node_pid[elm]}" 10 >/dev/null || elm_status=$?
    [ "$elm_status" -eq 0 ] || { echo "FAIL: headless elm ended with status $elm_status on SIGTERM"; status=1; }
  else
    lan_stop "${node_pid[elm]}"
  fi
  expect_master dogwood || status=1
fi
if [ "$status" = 0 ] && [ "$headless" = 1 ]; then
  # dogwood may have stood more than once while elm was still a Candidate.
  grep -q '^state: Master$' "$logs/dogwood.log" || { echo "FAIL: dogwood printed no 'state: Master'"; status=1; }
  lan_wait_for "$logs/dogwood.roles" '^Master from Candidate$' 10 >/dev/null ||
    { echo "FAIL: dogwood's command never logged Master"; status=1; }
  for host in birch dogwood elm; do
    [ ! -s "$logs/$host.err" ] || { echo "FAIL: $host wrote errors: $(cat "$logs/$host.err")"; status=1; }
  done
fi

for host in "${nodes[@]}"; do lan_stop "${node_pid[$host]}"; done

exit "$status"
