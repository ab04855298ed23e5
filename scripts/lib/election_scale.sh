# shellcheck shell=bash
# Real headless Vorremund nodes at scale, for scripts/bench: N simulated hosts on one /22
# (10.78.0.0/22, hosts numbered from 10.78.0.1 upwards, so 10.78.0.255 and 10.78.1.0 are hosts
# too) and a watcher, in the LAN of lan.sh. Every node waits behind one gate (a FIFO) and all are
# let go at once. Records raw samples only, as KEY=VALUE lines; write_tables.py does the rest.
#   election_scale_hosts N          builds hosts h001..hN and the watcher (once, for the largest N)
#   election_scale_run N BINARY OBSERVER OUT [TAG]   runs the first N nodes and appends their
#                                   samples under scale_N_ (scale_N_TAG_ with a TAG); the 100 ms
#                                   samples of udp_drop_sampler.py go beside OUT, in
#                                   scale_N[_TAG]_samples.txt
# Needs lan.sh sourced, lan_enter done and lan_init called.

election_scale__subnet=10.78
election_scale__mask=22

election_scale__name() { printf 'h%03d' "$1"; }
election_scale__addr() { echo "$election_scale__subnet.$(( $1 / 256 )).$(( $1 % 256 ))"; }

# The weight of a dotted address: its bytes in the order they travel, read little-endian.
election_scale__weight() {
  local a b c d
  IFS=. read -r a b c d <<<"$1"
  echo $(( a + (b << 8) + (c << 16) + (d << 24) ))
}

# Adds hosts to lan.sh's files as lan_up would, with a /22 instead of a /24.
election_scale__host() {
  local name=$1 addr=$2 sw count ns port
  sw=$(cat "$LAN_DIR/switch")
  count=$(wc -l <"$LAN_DIR/hostlist")
  ns="$LAN_ID-$name"
  port="p$count"
  ip netns add "$ns"
  echo "$ns" >>"$LAN_DIR/namespaces"
  echo "$name $addr" >>"$LAN_DIR/hostlist"
  ip -n "$sw" link add "$port" type veth peer name eth0 netns "$ns"
  ip -n "$sw" link set "$port" master br0 up
  ip -n "$ns" link set lo up
  ip -n "$ns" addr add "$addr/$election_scale__mask" broadcast "$election_scale__subnet.3.255" dev eth0
  ip -n "$ns" link set eth0 up
  ip -n "$ns" route add default dev eth0
}

election_scale_hosts() {
  local n=$1 i
  for (( i = 1; i <= n; i++ )); do election_scale__host "$(election_scale__name "$i")" "$(election_scale__addr "$i")"; done
  election_scale__host watcher "$election_scale__subnet.3.250"
  lan__write_etc
}

# The busiest second of an observer log ("ms source kind" lines): the most datagrams from one
# source and from all sources within any 1000 ms.
election_scale__busiest() {
  awk '$1 ~ /^[0-9]+$/ && NF == 3 {
         src = $2; n[src]++; t[src, n[src]] = $1
         if (!(src in head)) head[src] = 1
         while (t[src, head[src]] <= $1 - 1000) head[src]++
         c = n[src] - head[src] + 1
         if (c > most) most = c
         all[++total] = $1
         if (!first) first = 1
         while (all[first] <= $1 - 1000) first++
         if (total - first + 1 > group) group = total - first + 1
       }
       END { printf "%d %d\n", most, group }' "$1"
}

# The UDP receive-queue overflows of a host's namespace, from the Udp: lines of its net/snmp.
election_scale__rcvbuf() {
  ip netns exec "$(lan_ns "$1")" cat /proc/net/snmp | awk '
    $1 == "Udp:" && !names { for (i = 2; i <= NF; i++) col[$i] = i; names = 1; next }
    $1 == "Udp:" && names { print $col["RcvbufErrors"]; exit }'
}

# RcvbufErrors of the first N hosts, one KEY=VALUE line each under PREFIX.
election_scale__rcvbuf_all() {
  local n=$1 prefix=$2 i host
  for (( i = 1; i <= n; i++ )); do
    host=$(election_scale__name "$i")
    echo "${prefix}_$host=$(election_scale__rcvbuf "$host")"
  done
}

# Waits until FILE holds a line matching REGEX after its first SKIP lines, polled every 20 ms,
# up to LIMIT s; prints the epoch milliseconds when it was seen.
election_scale__seen_at() {
  local file=$1 regex=$2 limit=$3 skip=${4:-0} deadline
  deadline=$(( SECONDS + limit ))
  until tail -n "+$(( skip + 1 ))" "$file" 2>/dev/null | grep -Eq -- "$regex"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.02
  done
  date +%s%3N
}

# Memory and processor time of every node so far (KEY=VALUE lines); PID_OF is the caller's.
election_scale__footprint() {
  local n=$1 id=$2 i host pid
  for (( i = 1; i <= n; i++ )); do
    host=$(election_scale__name "$i")
    pid=${pid_of[$host]}
    echo "scale_${id}_rss_kb_$host=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")"
    echo "scale_${id}_pss_kb_$host=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup")"
    echo "scale_${id}_cpu_ticks_$host=$(awk '{print $14 + $15}' "/proc/$pid/stat")"
  done
}

election_scale_run() {
  local n=$1 node_binary=$2 observer=$3 out=$4 id=$1${5:+_$5}
  local logs="$LAN_DIR/scale-$id" gate="$LAN_DIR/gate-$id" i host best="" best_weight=-1 next="" next_weight=-1
  local weight pid released first_ms last_ms seen master_ms kill_ms failover_ms gate_fd
  local -A pid_of
  mkdir -p "$logs"
  for (( i = 1; i <= n; i++ )); do
    host=$(election_scale__name "$i")
    weight=$(election_scale__weight "$(lan_addr "$host")")
    if [ "$weight" -gt "$best_weight" ]; then
      next=$best next_weight=$best_weight best=$host best_weight=$weight
    elif [ "$weight" -gt "$next_weight" ]; then
      next=$host next_weight=$weight
    fi
  done
  {
    echo "scale_${id}_nodes=$n"
    echo "scale_${id}_highest=$(lan_addr "$best")"
    echo "scale_${id}_next=$(lan_addr "$next")"
  } >>"$out"

  # The gate: a FIFO held open for writing until the release, so every node waits in its read.
  mkfifo "$gate"
  exec {gate_fd}<>"$gate"
  for (( i = 1; i <= n; i++ )); do
    host=$(election_scale__name "$i")
    # shellcheck disable=SC2016 # the inner shell expands them
    lan_exec_bg "$host" sh -c ': >"$2"; read -r _ <"$1"; shift 2; exec "$@"' gate "$gate" "$logs/$host.waiting" \
      env -u DISPLAY "$node_binary" --headless >"$logs/$host.log" 2>"$logs/$host.err" {gate_fd}>&-
    pid_of[$host]=$LAN_PID
  done
  # Every node in its read, then a moment more for the last of them.
  local deadline=$(( SECONDS + 120 ))
  until [ "$(find "$logs" -name '*.waiting' | wc -l)" -ge "$n" ]; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "election scale: not every node reached the gate" >&2; return 1; }
    sleep 0.2
  done
  sleep 1
  election_scale__rcvbuf_all "$n" "scale_${id}_rcvbuf_before" >>"$out"
  # The watcher host stays for every group of the run, and so does its counter.
  echo "scale_${id}_rcvbuf_watcher_before=$(election_scale__rcvbuf watcher)" >>"$out"

  lan_exec_bg watcher "$observer" "$(lan_addr "$best")" 12 150 10 >"$logs/observer-start.log" 2>&1 {gate_fd}>&-
  local observer_pid=$LAN_PID
  lan_wait_for "$logs/observer-start.log" '^ready$' 10 || { echo "election scale: no observer" >&2; return 1; }

  # Where and when datagrams are lost, and what the processor does meanwhile, every 100 ms. The
  # sampler reads the watcher's counters through a process that stays on the watcher host.
  lan_exec_bg watcher sleep 600 {gate_fd}>&-
  local watcher_pid=$LAN_PID node_pids=()
  for (( i = 1; i <= n; i++ )); do node_pids+=("${pid_of[$(election_scale__name "$i")]}"); done
  python3 "$(dirname "${BASH_SOURCE[0]}")/udp_drop_sampler.py" "$logs/samples.txt" "$logs/samples.stop" 400 \
    "$watcher_pid" "${node_pids[@]}" {gate_fd}>&- &
  local sampler_pid=$!
  # Recorded with the LAN's processes, so that a run that ends early stops it too.
  echo "$sampler_pid sampler" >>"$LAN_DIR/pids"
  sleep 0.3

  released=$(date +%s%3N)
  exec {gate_fd}>&-
  # When each node's first line was seen, polled every 20 ms.
  first_ms="" last_ms=""
  local -A started
  local count=0 file
  while [ "$count" -lt "$n" ]; do
    seen=$(date +%s%3N)
    while read -r file; do
      [ -z "${started[$file]:-}" ] || continue
      started[$file]=$seen
      count=$(( count + 1 ))
      [ -n "$first_ms" ] || first_ms=$seen
      last_ms=$seen
    done < <(grep -l '^Initialised' "$logs"/h*.log 2>/dev/null)
    if [ $(( seen - released )) -ge 60000 ]; then
      echo "election scale: only $count nodes started; the first host's output:" >&2
      cat "$logs/$(election_scale__name 1).log" "$logs/$(election_scale__name 1).err" >&2
      return 1
    fi
    sleep 0.02
  done
  master_ms=$(election_scale__seen_at "$logs/$best.log" '^state: Master$' 120) || master_ms=
  {
    echo "scale_${id}_released_ms=$released"
    echo "scale_${id}_first_start_ms=$first_ms"
    echo "scale_${id}_last_start_ms=$last_ms"
    echo "scale_${id}_master_ms=$master_ms"
  } >>"$out"
  local agreed=0
  lan_wait "$observer_pid" 170 >/dev/null && agreed=1
  {
    echo "scale_${id}_agreed=$agreed"
    election_scale__footprint "$n" "$id"
    echo "scale_${id}_settled_ms=$(date +%s%3N)"
  } >>"$out"

  lan_exec_bg watcher "$observer" "$(lan_addr "$next")" 12 150 10 >"$logs/observer-failover.log" 2>&1
  observer_pid=$LAN_PID
  lan_wait_for "$logs/observer-failover.log" '^ready$' 10 || { echo "election scale: no observer" >&2; return 1; }
  local lines_before
  lines_before=$(wc -l <"$logs/$next.log")
  kill_ms=$(date +%s%3N)
  kill -TERM "${pid_of[$best]}"
  failover_ms=$(election_scale__seen_at "$logs/$next.log" '^state: Master$' 120 "$lines_before") || failover_ms=
  agreed=0
  lan_wait "$observer_pid" 170 >/dev/null && agreed=1
  {
    echo "scale_${id}_kill_ms=$kill_ms"
    echo "scale_${id}_failover_ms=$failover_ms"
    echo "scale_${id}_failover_agreed=$agreed"
  } >>"$out"

  touch "$logs/samples.stop"
  wait "$sampler_pid" || true
  lan_stop "$watcher_pid" 1
  cp "$logs/samples.txt" "$(dirname "$out")/scale_${id}_samples.txt"

  local most group most2 group2
  read -r most group < <(election_scale__busiest "$logs/observer-start.log")
  read -r most2 group2 < <(election_scale__busiest "$logs/observer-failover.log")
  {
    echo "scale_${id}_node_peak=$(( most > most2 ? most : most2 ))"
    echo "scale_${id}_group_peak=$(( group > group2 ? group : group2 ))"
    election_scale__rcvbuf_all "$n" "scale_${id}_rcvbuf_after"
    echo "scale_${id}_rcvbuf_watcher=$(election_scale__rcvbuf watcher)"
  } >>"$out"
  local full=0
  for (( i = 1; i <= n; i++ )); do
    host=$(election_scale__name "$i")
    if grep -q '^Receive queue full' "$logs/$host.log"; then full=$(( full + 1 )); fi
  done
  echo "scale_${id}_queue_full_nodes=$full" >>"$out"
  for (( i = 1; i <= n; i++ )); do kill -TERM "${pid_of[$(election_scale__name "$i")]}" 2>/dev/null || true; done
  for (( i = 1; i <= n; i++ )); do lan_stop "${pid_of[$(election_scale__name "$i")]}" 3; done
  rm -f "$gate"
}
