#!/usr/bin/env bash
# Thirty Vorremund nodes on thirty simulated hosts and an observer on one more, every node started
# within one second in an order that is not highest first, as a lab's machines boot. The nodes
# must agree on exactly one Master, the one with the highest identity value, and then only it may
# send (its heartbeats) for a while; when it ends, the others must elect the next highest the same
# way. Over the whole run no host's UDP receive queue may overflow (RcvbufErrors of every host's
# namespace stays 0) and no node may send more than 12 datagrams in any 1 s (from the observer's
# capture), and no node that prints its event lines (the headless ones) may say "Receive queue
# full". On one /24 the last octet decides: n30 wins, then n29.
# With --headless, n10, n20, n29 and n30 run without a window with --on-state (a script that
# logs each state it is given with the one before) beside the 26 windowed nodes, n20 and n30 as
# "Vorremund --headless", n10 and n29 as the Qt-free vorremund-node started by itself (each of
# the four must be the vorremund-node process, with no Qt library mapped): the group must
# behave the same under the same limits. n30 must print its states from Slave to Master, n10 and
# n20 theirs from Slave to Slave (before and after the failover), their command must log each
# state with the one before and each end must be reported with exit status 0; SIGTERM must end
# the Master n30 with status 0, then n29 must print Master and its command log it after
# Candidate; no headless node may write to stderr, up to its end.
#   tests/election/vorremund_e2e.sh [--headless]
#     (NNC_VORREMUND, NNC_ELECTION_OBSERVER, and for --headless NNC_VORREMUND_NODE and
#     NNC_VORREMUND_WINDOW: the binaries)
#
# Faults put into ElectionNode one at a time (each built into a copy of the sources and this test
# run once against it, windowed), and what this test said:
#   - an answer per datagram instead of one per poll: fails (one node sent 14 datagrams in 1 s at
#     the start, 48 at the failover);
#   - a Slave standing on a lower node's trigger: fails (one node sent 59 in 1 s; every host's
#     receive queue overflowed, about 1,300 datagrams each);
#   - one datagram per poll instead of up to 32: passes (at most 11 from one node in 1 s);
#   - no restart of a Slave's timeout on a higher node's trigger: passes;
#   - a Master stepping down on a lower node's heartbeat: passes (no two Masters meet here);
#   - a Candidate's three-tick wait restarting on a lower trigger: passes.
# The election group test (simulated time) catches all six.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
node_binary=${NNC_VORREMUND:?set by ctest (nnc_add_e2e)}
observer=${NNC_ELECTION_OBSERVER:?set by ctest (nnc_add_e2e)}

# shellcheck source=../../scripts/lib/lan.sh
source "$root/scripts/lib/lan.sh"
lan_enter "$@"
headless=0
case ${1:-} in
  '') ;;
  --headless) headless=1 ;;
  *) echo "usage: $0 [--headless]" >&2; exit 2 ;;
esac
lan_init vorremnd
node_count=30
nodes=()
for (( i = 1; i <= node_count; i++ )); do nodes+=("$(printf 'n%02d' "$i")"); done
lan_up "${nodes[@]}" watcher
highest=${nodes[node_count - 1]}
next_highest=${nodes[node_count - 2]}
# In --headless mode: two that end as Slave, the next highest and the highest.
staying_slaves=(n10 n20)
headless_nodes=("${staying_slaves[@]}" "$next_highest" "$highest")
# Of those, the ones that run vorremund-node by itself; the others run "Vorremund --headless".
daemon_nodes=(n10 "$next_highest")

# The highest node is Master 30 s after its start (its sixth tick); the next highest takes over
# 25 to 30 s after the last heartbeat. The quiet window proves agreement, the hold that it lasts.
quiet_window=12
deadline=75
hold=10
start_window_ms=1000
most_per_second=12
logs=$LAN_DIR/logs
mkdir -p "$logs"

# The on-state command of the headless nodes: one line per run, with the state it was given and
# the state given to the run before, in a log of its host. A node runs one at a time, so the
# log's order is the order of the runs.
hook=$LAN_DIR/log-role
cat >"$hook" <<HOOK
#!/bin/sh
echo "\$1 from \${VORREMUND_OLD_STATE:-nothing}" >>"$logs/\$(hostname).roles"
HOOK
chmod +x "$hook"

# What a headless node's command logged, in the order of its runs.
hook_log() { cat "$logs/$1.roles" 2>/dev/null; }

# Waits up to 10 s until the command of host $1 has logged at least $2 runs.
wait_hook_runs() {
  local deadline=$(( SECONDS + 10 )) runs
  while :; do
    runs=$(wc -l 2>/dev/null <"$logs/$1.roles") || runs=0
    [ "$runs" -lt "$2" ] || return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

declare -A node_pid
observer_pid=

is_headless() {
  local host
  [ "$headless" = 1 ] || return 1
  for host in "${headless_nodes[@]}"; do [ "$host" != "$1" ] || return 0; done
  return 1
}

is_daemon() {
  local host
  for host in "${daemon_nodes[@]}"; do [ "$host" != "$1" ] || return 0; done
  return 1
}

start_node() {
  if is_headless "$1" && is_daemon "$1"; then
    lan_exec_bg "$1" env -u DISPLAY "${NNC_VORREMUND_NODE:?set by ctest (nnc_add_e2e)}" --on-state "$hook" \
      >"$logs/$1.log" 2>"$logs/$1.err"
  elif is_headless "$1"; then
    lan_exec_bg "$1" env -u DISPLAY "$node_binary" --headless --on-state "$hook" \
      >"$logs/$1.log" 2>"$logs/$1.err"
  else
    lan_exec_bg "$1" env QT_QPA_PLATFORM=offscreen "$node_binary" >"$logs/$1.log" 2>&1
  fi
  node_pid[$1]=$LAN_PID
}

# The runs whose end host $1 reported, in order, one state per line.
ended_runs() { sed -n 's/^on-state \([A-Za-z]*\): exit status 0$/\1/p' "$logs/$1.log"; }

# What a headless node reported of its states: a "state:" line for its first state (Slave) and
# each change, ending with LAST; its command run one at a time, the last run given LAST, each
# run given the state of the run before (logged by the command), each end reported as a line,
# and every state without a run of its own listed on an "on-state skipped:" line.
expect_states() {
  local host=$1 last=$2 states=() runs=() expected=() previous=nothing state skipped deadline
  mapfile -t states < <(sed -n 's/^state: //p' "$logs/$host.log")
  if [ "${states[0]:-}" != Slave ] || [ "${states[-1]:-}" != "$last" ]; then
    echo "FAIL: $host's state lines are '${states[*]}': not from Slave to $last"; return 1
  fi
  deadline=$((SECONDS + 10))
  while mapfile -t runs < <(ended_runs "$host") && [ "${runs[-1]:-}" != "$last" ] && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.1
  done
  [ "${runs[-1]:-}" = "$last" ] || { echo "FAIL: $host's last run ended was '${runs[-1]:-none}', not $last"; return 1; }
  for state in "${runs[@]}"; do expected+=("$state from $previous"); previous=$state; done
  wait_hook_runs "$host" "${#expected[@]}" || true
  [ "$(hook_log "$host")" = "$(printf '%s\n' "${expected[@]}")" ] ||
    { echo "FAIL: $host's command logged '$(hook_log "$host" | paste -sd,)' for the runs '${runs[*]}'"; return 1; }
  # "on-state skipped: Candidate Slave", past 16 names "... and N more".
  skipped=$(awk '/^on-state skipped:/ { n += NF - 2; if ($(NF) == "more") n += $(NF - 1) - 3 } END { print n + 0 }' "$logs/$host.log")
  [ $(( ${#runs[@]} + skipped )) -eq "${#states[@]}" ] ||
    { echo "FAIL: $host ran '${runs[*]}' and skipped $skipped of the states '${states[*]}'"; return 1; }
  echo "ok: $host reported ${states[*]}; its command ran for ${runs[*]}, one at a time, $skipped skipped"
}

# Starts the observer on the watcher host and waits until it listens, so that it hears every
# datagram from the first one on: only $1 may send, and only heartbeats, once agreement is seen.
start_observer() {
  local host=$1 log="$logs/observer-$1.log"
  echo "== watching for $host ($(lan_addr "$host")) as the only Master"
  lan_exec_bg watcher "$observer" "$(lan_addr "$host")" "$quiet_window" "$deadline" "$hold" >"$log" 2>&1
  observer_pid=$LAN_PID
  lan_wait_for "$log" '^ready$' 10 || { echo "FAIL: the observer did not start"; cat "$log"; return 1; }
}

wait_observer() {
  local host=$1 log="$logs/observer-$1.log"
  if lan_wait "$observer_pid" $(( deadline + hold + 10 )); then
    tail -n 2 "$log"
    return 0
  fi
  echo "FAIL: no lasting agreement on $host"; tail -n 40 "$log"
  return 1
}

# Prints the most datagrams one source sent within any 1000 ms of an observer log, which source,
# and the most that all sources together sent within any 1000 ms.
busiest_second() {
  awk '$1 ~ /^[0-9]+$/ && NF == 3 {
         src = $2; n[src]++; t[src, n[src]] = $1
         if (!(src in head)) head[src] = 1
         while (t[src, head[src]] <= $1 - 1000) head[src]++
         c = n[src] - head[src] + 1
         if (c > most) { most = c; who = src }
         all[++total] = $1
         if (!first) first = 1
         while (all[first] <= $1 - 1000) first++
         if (total - first + 1 > group) group = total - first + 1
       }
       END { printf "%d %s %d\n", most, (who == "" ? "-" : who), group }' "$1"
}

# The UDP receive-queue overflows of a host's namespace, from the Udp: lines of its net/snmp.
rcvbuf_errors() {
  ip netns exec "$(lan_ns "$1")" cat /proc/net/snmp | awk '
    $1 == "Udp:" && !names { for (i = 2; i <= NF; i++) col[$i] = i; names = 1; next }
    $1 == "Udp:" && names { print $col["RcvbufErrors"]; exit }'
}

status=0
start_observer "$highest" || exit 1

# Not highest first: every seventh host round the list, which puts the highest one in the middle.
order=()
for (( k = 0; k < node_count; k++ )); do order+=("${nodes[(k * 7) % node_count]}"); done
echo "== starting $node_count nodes: ${order[*]}"
started_at=$EPOCHREALTIME
for host in "${order[@]}"; do start_node "$host"; done
start_ms=$(( (${EPOCHREALTIME/./} - ${started_at/./}) / 1000 ))
echo "== all started within $start_ms ms"
if [ "$start_ms" -gt "$start_window_ms" ]; then
  echo "FAIL: the starts took longer than $start_window_ms ms"; status=1
fi

wait_observer "$highest" || status=1
for host in "${nodes[@]}"; do
  lan__running "${node_pid[$host]}" || {
    echo "FAIL: node on $host ended"; cat "$logs/$host.log" "$logs/$host.err" 2>/dev/null; status=1
  }
done

# Every node without a window is the Qt-free vorremund-node, however it was started; the windowed
# ones run Vorremund's window program, which the launcher started.
if [ "$headless" = 1 ]; then
  for host in "${nodes[@]}"; do
    exe=$(readlink "/proc/${node_pid[$host]}/exe" 2>/dev/null) || exe=
    qt=$(grep -c libQt "/proc/${node_pid[$host]}/maps" 2>/dev/null) || qt=0
    if is_headless "$host"; then
      if [ "$exe" != "$NNC_VORREMUND_NODE" ] || [ "$qt" != 0 ]; then
        echo "FAIL: headless node $host runs '$exe' with $qt mappings of Qt libraries"; status=1
      fi
    elif [ "$exe" != "${NNC_VORREMUND_WINDOW:?set by ctest (nnc_add_e2e)}" ]; then
      echo "FAIL: windowed node $host runs '$exe', not the window program"; status=1
    fi
  done
  [ "$status" != 0 ] || echo "ok: ${headless_nodes[*]} run vorremund-node without Qt (${daemon_nodes[*]} started as it), the others Vorremund's window"
fi

if [ "$status" = 0 ] && [ "$headless" = 1 ]; then
  expect_states "$highest" Master || status=1
  for host in "${staying_slaves[@]}"; do expect_states "$host" Slave || status=1; done
fi

if [ "$status" = 0 ]; then
  start_observer "$next_highest" || status=1
  echo "== ending the Master on $highest"
  if [ "$headless" = 1 ]; then
    kill -TERM "${node_pid[$highest]}"
    master_status=0
    lan_wait "${node_pid[$highest]}" 10 >/dev/null || master_status=$?
    [ "$master_status" -eq 0 ] ||
      { echo "FAIL: headless $highest ended with status $master_status on SIGTERM"; status=1; }
  else
    lan_stop "${node_pid[$highest]}"
  fi
  wait_observer "$next_highest" || status=1
fi
if [ "$status" = 0 ] && [ "$headless" = 1 ]; then
  # The next highest may have stood more than once while the highest was still a Candidate.
  grep -q '^state: Master$' "$logs/$next_highest.log" ||
    { echo "FAIL: $next_highest printed no 'state: Master'"; status=1; }
  lan_wait_for "$logs/$next_highest.roles" '^Master from Candidate$' 10 >/dev/null ||
    { echo "FAIL: $next_highest's command never logged Master"; status=1; }
  for host in "${staying_slaves[@]}"; do expect_states "$host" Slave || status=1; done
fi

for host in "${nodes[@]}"; do lan_stop "${node_pid[$host]}"; done
if [ "$headless" = 1 ]; then
  for host in "${headless_nodes[@]}"; do
    [ ! -s "$logs/$host.err" ] || { echo "FAIL: $host wrote errors: $(cat "$logs/$host.err")"; status=1; }
  done
fi
# A windowed node's lines are in its list; whatever a node printed is checked.
for host in "${nodes[@]}"; do
  if grep -q 'Receive queue full' "$logs/$host.log"; then
    echo "FAIL: $host's queue overflowed: $(grep -m1 'Receive queue full' "$logs/$host.log")"; status=1
  fi
done

for log in "$logs"/observer-*.log; do
  read -r most who group < <(busiest_second "$log")
  echo "== $(basename "$log" .log): at most $most datagrams from one node in 1 s ($who), $group from all"
  if [ "$most" -gt "$most_per_second" ]; then
    echo "FAIL: $who sent $most datagrams within 1 s"; status=1
  fi
done
overflowed=0
for host in "${nodes[@]}" watcher; do
  errors=$(rcvbuf_errors "$host")
  if [ "${errors:-x}" != 0 ]; then
    echo "FAIL: $host's receive queue overflowed (RcvbufErrors $errors)"; overflowed=1; status=1
  fi
done
[ "$overflowed" = 1 ] || echo "== RcvbufErrors 0 on all $(( node_count + 1 )) hosts"

exit "$status"
