# shellcheck shell=bash
# What the keyed election's end-to-end tests share: vorremund-node on a host of the LAN with its
# lines kept per host (standard output appended across restarts, standard error likewise), the
# states it prints, and a sampler of all nodes' states that finds two Masters at once.
# Needs lan.sh sourced, $node_binary and $logs set.
# shellcheck disable=SC2154 # node_binary and logs are the caller's

declare -A node_pid

start_keyed_node() {
  local host=$1
  shift
  lan_exec_bg "$host" env -u DISPLAY "$node_binary" "$@" >>"$logs/$host.log" 2>>"$logs/$host.err"
  node_pid[$host]=$LAN_PID
}

# Ends the node on host $1; its log then says it is gone, for the sampler.
stop_node() {
  lan_stop "${node_pid[$1]}"
  echo "state: gone" >>"$logs/$1.log"
}

# The state a node last printed.
current_state() { sed -n 's/^state: //p' "$logs/$1.log" 2>/dev/null | tail -n 1; }

# Waits up to $3 s until host $1's last state is $2.
wait_state() {
  local deadline=$(( SECONDS + $3 ))
  until [ "$(current_state "$1")" = "$2" ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

expect_current_state() {
  local state
  state=$(current_state "$1")
  [ "$state" = "$2" ] || { echo "FAIL: $1 is $state, not $2"; return 1; }
  echo "ok: $1 is $2"
}

# Waits up to $3 s (default 10) until host $1's standard error holds the line "vorremund-node: $2"
# at least $4 times (default 1).
expect_line() {
  local host=$1 line="vorremund-node: $2" timeout=${3:-10} times=${4:-1} deadline
  deadline=$(( SECONDS + timeout ))
  until [ "$(grep -cxF -- "$line" "$logs/$host.err" 2>/dev/null)" -ge "$times" ]; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "FAIL: $host did not say '$2'"; cat "$logs/$host.err"; return 1; }
    sleep 0.1
  done
  echo "ok: $host said '$2'"
}

# Samples the states of the hosts given every 0.2 s from now on, one line per sample: the number
# of Masters, then each host's state.
sampler_pid=
start_sampler() {
  (
    while :; do
      local masters=0 line="" host state
      for host in "$@"; do
        state=$(current_state "$host")
        [ "$state" != Master ] || masters=$(( masters + 1 ))
        line+=" $host=$state"
      done
      echo "$masters$line"
      sleep 0.2
    done
  ) >"$logs/samples" 2>/dev/null &
  sampler_pid=$!
}

# Stops the sampler; fails when any sample saw two Masters or more.
stop_sampler() {
  kill "$sampler_pid" 2>/dev/null || true
  wait "$sampler_pid" 2>/dev/null || true
  local samples twice
  samples=$(wc -l <"$logs/samples")
  twice=$(awk '$1 >= 2' "$logs/samples" | head -n 3)
  if [ -n "$twice" ]; then
    echo "FAIL: two Masters at once: $twice"; return 1
  fi
  echo "ok: never two Masters in $samples samples"
}
