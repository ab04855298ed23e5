#!/usr/bin/env bash
# Services and a service address that follow the elected Master, on five booted machines: five
# systemd-nspawn containers of the Debian 12 root (scripts/lib/debian_root.sh) with the server
# package, each in a network namespace of its own on the LAN's bridge (no uplink), beside three
# simulated hosts for the clients and a watcher. On m1..m4: vorremund.service, zantor.service
# and vorremund-address.service (the service address 10.77.0.200) made to follow the Master with
# vorremund-follow; m1 also runs an on-state command (a drop-in, as the manual page says). On
# dir: directory-service.service alone, which no fault touches. Then the faults named, in turn
# (all four when none is named):
#   power-off    the Master is powered off (its container killed, its network namespace gone);
#   killed-node  the Master's node is killed with SIGKILL (systemd restarts it after RestartSec=);
#   cut          the Master's network is cut, and restored once the clients have played;
#   boot         the powered-off host boots again (its node hears the Master's heartbeat and
#                stays Slave, though its address is the highest: the Master does not move); only
#                after a power-off.
# ctest runs the faults as two fleets side by side, each test with five containers of its own:
# power-off then boot (package.master_power_off), killed-node then cut (package.master_kill_cut).
# After each: two Quillets (the e2e driver, the real client's window classes) start 45 s after the
# fault on east and west, resolve GameServer to the host that is Master then and play a whole game
# there; the service address answers an ICMP echo from the watcher with the Master's own MAC
# address in the ARP answer within 35 s of a power-off or a cut and 40 s of a killed node. All
# along, every 0.2 s (master_package.py sample), no two hosts that can reach each other hold the
# address or run Zantor for longer than 2 s, or 7 s after the cut network comes back; on every
# host vorremund-master.target started within 1 s of the node's "state: Master" line and
# stopped within 1 s of it leaving Master (from the journals); on the others "systemctl
# is-active vorremund-master.target" says inactive; at the end a burst of changes of m1's state
# file leaves its target on the burst's last state. The figures of each fault (time to a
# playable server, to the Directory Service's answer, to the address) are printed as
# "figures: ..." lines, and the units' systemd-analyze security ratings as "security: ..." lines.
# Skipped (status 77, saying why) where it cannot run: not root, a tool missing, no root made,
# the dependencies not fetched, or systemd-nspawn unable to boot the root here.
#   master_package.sh BUILD_DIR [FAULT...]   (NNC_QUILLET_E2E_DRIVER: the client driver)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib="$here/../../scripts/lib"
skip_code=77
skip() { echo "SKIP: $*"; exit "$skip_code"; }

[ "$(id -u)" -eq 0 ] || skip "booting roots with systemd-nspawn needs root"
for tool in systemd-nspawn cpack chroot nsenter mount ip python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (systemd-nspawn: package systemd-container)"
done
# shellcheck source=../../scripts/lib/lan.sh
source "$lib/lan.sh"
lan_enter "$@"
# shellcheck source=../../scripts/lib/debian_root.sh
source "$lib/debian_root.sh"

usage="usage: master_package.sh BUILD_DIR [power-off|killed-node|cut|boot]..."
build=$(cd "${1:?$usage}" && pwd)
shift
faults=("$@")
[ "${#faults[@]}" -gt 0 ] || faults=(power-off killed-node cut boot)
seen=
for fault in "${faults[@]}"; do
  case "$fault" in
    power-off | killed-node | cut) ;;
    boot) [[ " $seen " == *" power-off "* ]] || { echo "$usage (boot only after power-off)"; exit 2; } ;;
    *) echo "$usage"; exit 2 ;;
  esac
  seen="$seen $fault"
done
driver=${NNC_QUILLET_E2E_DRIVER:?set by ctest}
base=$(debian_root_dir)
[ -f "$base/$DEBIAN_ROOT_MARK" ] ||
  skip "no Debian 12 root at $base: scripts/test makes it before the tests (it needs the package registry); by hand: sudo scripts/debian-root $build"
sampler="$here/master_package.py"

server_package=lan-noughts-crosses-server
subnet=10.77.0
service_address=$subnet.200
voters=(m1 m2 m3 m4)
containers=(m1 m2 m3 m4 dir)
declare -A address=([m1]=$subnet.101 [m2]=$subnet.102 [m3]=$subnet.103 [m4]=$subnet.104 [dir]=$subnet.105)
boot_timeout_s=120
# When the clients start after a fault, and how long a fault may take to move the address.
client_delay_s=45
declare -A address_limit_s=([power-off]=35 [killed-node]=40 [cut]=35 [boot]=35)
# The win plan: the first mover completes the top row on the fifth move.
win_plan=0,3,1,4,2
settle_s=20

status=0
fail() { echo "FAIL: $*"; status=1; }
now() { python3 "$sampler" now; }

lan_init master
sw=$(cat "$LAN_DIR/switch")
# On the private /run that lan_enter mounts: the overlays' upper folders and the logs vanish with
# the test's namespaces even when it is killed before its clean-up runs.
run=$(mktemp -d /run/master-package.XXXXXX)
declare -A nspawn_pid=() container=()
# The cgroups each container's nspawn runs in: two containers started from one cgroup would
# share their payload's init.scope.
cgroup_roots=()
for hierarchy in /sys/fs/cgroup/systemd /sys/fs/cgroup/unified /sys/fs/cgroup; do
  if [ -f "$hierarchy/cgroup.procs" ]; then cgroup_roots+=("$hierarchy"); fi
done

# shellcheck disable=SC2317 # called by lan_down
lan_cleanup_hook() {
  touch "$run/stop"
  local name
  for name in "${containers[@]}"; do power_off "$name" 2>/dev/null || true; done
  for name in "${containers[@]}"; do
    umount "$run/$name/merged" 2>/dev/null || true
    # nspawn leaves its payload's cgroups inside: the innermost go first.
    for root in "${cgroup_roots[@]}"; do
      [ ! -d "$root/nnc-$LAN_ID-$name" ] || find "$root/nnc-$LAN_ID-$name" -depth -type d -exec rmdir {} + 2>/dev/null || true
    done
  done
  umount "$run/layer/merged" 2>/dev/null || true
  if [ "$status" != 0 ] && [ -d "$run/logs" ]; then
    for log in "$run"/logs/*; do
      case "$log" in *.json | *.nspawn | */install.log | */fetch.log | */cpack.log) continue ;; esac
      echo "--- $log"; tail -n 40 "$log"
    done
  fi
  rm -rf "$run"
}

# --- The clients' hosts, then the package installed once into a layer that every host shares ----
lan_up east west watcher
mkdir -p "$run/logs" "$run/layer/upper" "$run/layer/work" "$run/layer/merged"
mount -t overlay overlay -o "lowerdir=$base,upperdir=$run/layer/upper,workdir=$run/layer/work" "$run/layer/merged" ||
  skip "cannot mount an overlay on $base here"
layer=$run/layer/merged
cpack --config "$build/CPackConfig.cmake" -B "$run/cpack" >"$run/logs/cpack.log" 2>&1 ||
  { cat "$run/logs/cpack.log"; echo "FAIL: cpack"; exit 1; }
cp "$(ls "$run/cpack/${server_package}_"*.deb)" "$layer/root/server.deb"
chroot "$layer" apt-get install -q -y --no-download --download-only /root/server.deb >"$run/logs/fetch.log" 2>&1 ||
  { tail -n 5 "$run/logs/fetch.log"; skip "the package's dependencies are not in $base's apt cache: scripts/test fetches them before the tests; by hand: sudo scripts/debian-root $build"; }
# No systemd runs in the chroot: the maintainer scripts reload and start nothing, and this test's
# own network namespace has no interface to reach anything with. apt cannot install a .deb by
# its path from outside a booted root ("Pathname to install is not absolute"): it installs the
# package's dependencies by name, dpkg the package.
dependencies=$(dpkg-deb -f "$layer/root/server.deb" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/ //g')
# shellcheck disable=SC2086 # the package names, one word each
{ chroot "$layer" apt-get install -q -y --no-download $dependencies && chroot "$layer" dpkg -i /root/server.deb; } \
  >"$run/logs/install.log" 2>&1 ||
  { tail -n 20 "$run/logs/install.log"; echo "FAIL: installing $server_package in the root"; exit 1; }
{
  printf '127.0.0.1\tlocalhost\n'
  for name in "${containers[@]}"; do printf '%s\t%s\n' "${address[$name]}" "$name"; done
} >"$layer/etc/hosts"
: >"$layer/etc/resolv.conf"
sed -i 's/^hosts:.*/hosts:          files/' "$layer/etc/nsswitch.conf"
mkdir -p "$layer/etc/vorremund"
printf '# The game server'"'"'s address, wherever the Master is.\n%s/24 dev eth0\n' "$service_address" \
  >"$layer/etc/vorremund/service-addresses"
umount "$run/layer/merged"

# --- Hosts: a network namespace each (eth0 on the bridge, its address, a default route), booted ----
host_net_up() {
  local name=$1 ns="$LAN_ID-$1"
  ip netns add "$ns"
  echo "$ns" >>"$LAN_DIR/namespaces"
  ip -n "$sw" link add "c-$name" type veth peer name eth0 netns "$ns"
  ip -n "$sw" link set "c-$name" master br0 up
  ip -n "$ns" link set lo up
  ip -n "$ns" addr add "${address[$name]}/24" broadcast "$subnet.255" dev eth0
  ip -n "$ns" link set eth0 up
  ip -n "$ns" route add default dev eth0
  ip netns exec "$ns" sh -c 'echo 1 > /proc/sys/net/ipv6/conf/all/disable_ipv6' 2>/dev/null || true
}
mac_of() { ip -n "$LAN_ID-$1" -o link show eth0 | sed -n 's/.*link\/ether \([0-9a-f:]*\).*/\1/p'; }

# The container's systemd: the process named systemd below nspawn, in another network namespace.
find_container() {
  local pid parent comm
  for comm in /proc/[0-9]*/comm; do
    pid=${comm#/proc/}; pid=${pid%/comm}
    [ "$(cat "$comm" 2>/dev/null)" = systemd ] || continue
    parent=$pid
    while [ -n "$parent" ] && [ "$parent" -gt 1 ] && [ "$parent" != "$1" ]; do
      parent=$(awk '/^PPid:/ {print $2}' "/proc/$parent/status" 2>/dev/null)
    done
    [ "$parent" = "$1" ] || continue
    [ "$(readlink "/proc/$pid/ns/net")" != "$(readlink /proc/self/ns/net)" ] || continue
    echo "$pid"
    return 0
  done
  return 1
}
write_hosts() {
  local name
  for name in "${!container[@]}"; do echo "$name ${container[$name]}"; done >"$run/hosts.new"
  mv "$run/hosts.new" "$run/hosts"
}
inside() { local name=$1; shift; nsenter -t "${container[$name]}" -a "$@"; }

# Boots NAME's root (its own overlay on the shared layer, kept across a power-off).
boot() {
  local name=$1 dir="$run/$1"
  if [ ! -d "$dir/merged" ]; then
    mkdir -p "$dir/upper" "$dir/work" "$dir/merged"
    mount -t overlay overlay -o "lowerdir=$run/layer/upper:$base,upperdir=$dir/upper,workdir=$dir/work" "$dir/merged"
    echo "$name" >"$dir/merged/etc/hostname"
  fi
  host_net_up "$name"
  (
    for root in "${cgroup_roots[@]}"; do
      mkdir -p "$root/nnc-$LAN_ID-$name"
      echo "$BASHPID" >"$root/nnc-$LAN_ID-$name/cgroup.procs"
    done
    # nspawn keeps CAP_NET_ADMIN from a container only when its network is its own, which
    # --network-namespace-path makes it: vorremund-address.service needs it for ip addr add.
    exec systemd-nspawn -q --boot --register=no --keep-unit --resolv-conf=off --timezone=off \
      --link-journal=no --hostname="$name" --machine="nnc-$name" --capability=CAP_NET_ADMIN \
      --network-namespace-path="/run/netns/$LAN_ID-$name" -D "$dir/merged"
  ) >>"$run/logs/$name.nspawn" 2>&1 </dev/null &
  nspawn_pid[$name]=$!
}

# Waits until NAME's systemd has booted; 1 (skip at the first boot) when it does not.
wait_booted() {
  local name=$1 deadline=$((SECONDS + boot_timeout_s)) state='' pid
  while [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "${nspawn_pid[$name]}" 2>/dev/null || { tail -n 20 "$run/logs/$name.nspawn"; return 1; }
    if [ -z "${container[$name]:-}" ]; then
      pid=$(find_container "${nspawn_pid[$name]}") || pid=
      [ -z "$pid" ] || { container[$name]=$pid; write_hosts; }
    fi
    if [ -n "${container[$name]:-}" ]; then
      state=$(inside "$name" systemctl is-system-running 2>/dev/null) || true
      case "$state" in running | degraded) return 0 ;; esac
    fi
    sleep 0.5
  done
  echo "$name: state '${state:-none}' after $boot_timeout_s s"
  return 1
}

# Kills NAME's whole container at once (its systemd is PID 1 of its PID namespace), and its
# network namespace with it: nothing of the host is left, as after pulling the plug.
power_off() {
  local name=$1
  if [ -n "${container[$name]:-}" ]; then kill -KILL "${container[$name]}" 2>/dev/null || true; fi
  if [ -n "${nspawn_pid[$name]:-}" ]; then
    for _ in $(seq 1 100); do kill -0 "${nspawn_pid[$name]}" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "${nspawn_pid[$name]}" 2>/dev/null || true
  fi
  unset "container[$name]" "nspawn_pid[$name]"
  write_hosts
  ip netns del "$LAN_ID-$name" 2>/dev/null || true
  ip -n "$sw" link del "c-$name" 2>/dev/null || true
}

for name in "${containers[@]}"; do boot "$name"; done
for name in "${containers[@]}"; do
  wait_booted "$name" || skip "systemd-nspawn cannot boot the root here ($name; its output above)"
done
echo "ok: five containers booted, each in a network namespace of its own on the bridge"

# --- The services, as an operator sets them up --------------------------------------------------
inside dir systemctl enable --now directory-service.service >"$run/logs/dir-enable.log" 2>&1 ||
  fail "systemctl enable --now directory-service.service on dir"
# m1's on-state command, beside the target: it writes the state it was given to a file.
mkdir -p "$run/m1/merged/etc/systemd/system/vorremund.service.d" "$run/m1/merged/usr/local/sbin"
# shellcheck disable=SC2016 # the script's own expansions
printf '#!/bin/sh\necho "role $1"\necho "$1" >/run/vorremund/role\n' >"$run/m1/merged/usr/local/sbin/vorremund-role"
chmod 755 "$run/m1/merged/usr/local/sbin/vorremund-role"
node_exec=$(sed -n 's/^ExecStart=//p' "$run/m1/merged/usr/lib/systemd/system/vorremund.service")
printf '[Service]\nExecStart=\nExecStart=%s --on-state /usr/local/sbin/vorremund-role\n' "$node_exec" \
  >"$run/m1/merged/etc/systemd/system/vorremund.service.d/on-state.conf"
for name in "${voters[@]}"; do
  {
    inside "$name" systemctl daemon-reload &&
      inside "$name" systemctl enable zantor.service &&
      inside "$name" vorremund-follow zantor.service vorremund-address.service &&
      inside "$name" vorremund-address check &&
      inside "$name" systemctl enable vorremund.service
  } >"$run/logs/$name-setup.log" 2>&1 || { cat "$run/logs/$name-setup.log"; fail "setting up $name"; }
  links=$(find "$run/$name/merged/etc/systemd/system" -name zantor.service -type l | sed "s|$run/$name/merged||")
  [ "$links" = /etc/systemd/system/vorremund-master.target.wants/zantor.service ] ||
    fail "$name: after vorremund-follow zantor.service is linked from '$links', not vorremund-master.target alone"
done
grep -q 'zantor.service follows the Master; this host is not Master: stopped' "$run/logs/m1-setup.log" ||
  fail "vorremund-follow did not say that zantor.service follows the Master: $(cat "$run/logs/m1-setup.log")"
if inside m2 systemctl start zantor.service 2>/dev/null; then
  fail "zantor.service started by hand on a host that is not Master"
fi
[ "$(inside m2 systemctl is-active vorremund-master.target)" = inactive ] ||
  fail "starting zantor.service by hand on m2 started vorremund-master.target"

starts=()
for name in "${voters[@]}"; do
  inside "$name" systemctl start vorremund.service &
  starts+=($!)
done
# Not a bare wait: the containers' nspawn run in the background too.
for pid in "${starts[@]}"; do wait "$pid" || fail "systemctl start vorremund.service"; done

# The Master now: the host whose target is active, among those that REACHABLE lists.
master_of() {
  local name found=
  for name in "$@"; do
    [ "$(inside "$name" systemctl is-active vorremund-master.target 2>/dev/null)" = active ] && found="$found $name"
  done
  echo "${found# }"
}
# Waits until exactly one of the named hosts is Master and it alone runs Zantor and holds the
# address; prints it.
wait_single_master() {
  local timeout=$1 until found
  shift
  until=$((SECONDS + timeout))
  while [ "$SECONDS" -lt "$until" ]; do
    found=$(master_of "$@")
    if [ -n "$found" ] && [ "${found// /}" = "$found" ] &&
      [ "$(inside "$found" systemctl is-active zantor.service)" = active ] &&
      [ "$(inside "$found" systemctl is-active vorremund-address.service)" = active ]; then
      echo "$found"
      return 0
    fi
    sleep 0.5
  done
  echo "${found:-none}"
  return 1
}
live_voters() {
  local name
  for name in "${voters[@]}"; do [ -n "${container[$name]:-}" ] && echo "$name"; done
}

if master=$(wait_single_master 60 "${voters[@]}"); then
  echo "ok: $master is Master, runs Zantor and holds $service_address"
else
  fail "no single Master with Zantor and the address in 60 s (Master: $master)"
  for name in $master; do
    inside "$name" systemctl status --no-pager -l -n 20 zantor.service vorremund-address.service || true
  done
fi
for name in "${voters[@]}"; do
  [ "$name" = "$master" ] && continue
  state=$(inside "$name" systemctl is-active vorremund-master.target 2>/dev/null) || true
  [ "$state" = inactive ] || fail "$name is not Master and vorremund-master.target is '$state'"
done
[ "$(inside m1 cat /run/vorremund/role 2>/dev/null)" = Slave ] ||
  fail "m1's on-state command did not write Slave beside the target"
for unit in vorremund.service vorremund-address.service zantor.service; do
  rating=$(inside "$master" systemd-analyze security --no-pager "$unit" 2>/dev/null | sed -n 's/.*Overall exposure level for [^:]*: //p')
  echo "security: $unit $rating"
done

# --- Sampling, probing, faults -------------------------------------------------------------------
python3 "$sampler" sample "$run" "$service_address" >"$run/logs/sampler.log" 2>&1 &
lan_exec_bg watcher python3 "$sampler" probe "$run" "$service_address" "${address[dir]}" >"$run/logs/probe.log" 2>&1
: >"$run/events"
: >"$run/cut"
game=0
last_figures=

# After FAULT at START: the clients play on the Master then, the address answers with its MAC.
check_after() {
  local fault=$1 start=$2 wait_s names reachable figures east_rc=0 west_rc=0 side
  wait_s=$(python3 -c "import sys; print(max(0.0, $start + $client_delay_s - float(sys.argv[1])))" "$(now)")
  lan_sleep "$wait_s"
  reachable=$(comm -23 <(live_voters | sort) <(sort "$run/cut"))
  # shellcheck disable=SC2086 # the host names, one word each
  names=$(master_of $reachable)
  if [ -z "$names" ] || [ "${names// /}" != "$names" ]; then
    fail "$fault: $client_delay_s s after the fault the Master among $(tr '\n' ' ' <<<"$reachable")is '$names'"
    return
  fi
  master=$names
  game=$((game + 1))
  lan_exec_bg east env QT_QPA_PLATFORM=offscreen "$driver" client "east$game" "west$game" choose "$win_plan" 60 \
    >"$run/logs/$fault-east.log" 2>&1
  local east=$LAN_PID
  lan_exec_bg west env QT_QPA_PLATFORM=offscreen "$driver" client "west$game" "east$game" wait "$win_plan" 60 \
    >"$run/logs/$fault-west.log" 2>&1
  local west=$LAN_PID
  lan_wait "$east" 90 || east_rc=$?
  lan_wait "$west" 90 || west_rc=$?
  for side in east west; do
    local log="$run/logs/$fault-$side.log"
    grep -qxF "contact: Received ${address[$master]}:8000" "$log" ||
      fail "$fault/$side: GameServer was not resolved to the Master $master (${address[$master]}): $(grep '^contact:' "$log" | head -n 1)"
    grep -qxF "status:   CONNECTED to Game Server" "$log" || fail "$fault/$side: not connected"
    grep -q '^message: Game Over' "$log" || fail "$fault/$side: the game did not end with a result"
  done
  if [ "$east_rc" != 0 ] || [ "$west_rc" != 0 ]; then fail "$fault: the clients ended with $east_rc and $west_rc"; fi
  figures=$(python3 "$sampler" figures "$run" "$fault" "$start" "$master" "$(mac_of "$master")" "${address[$master]}" "$victim")
  echo "figures: $figures (Master $master)"
  last_figures=$figures
  local address_s=${figures##*address=}
  if [ "$address_s" = none ] || ! python3 -c "import sys; sys.exit(float('$address_s') > ${address_limit_s[$fault]})"; then
    fail "$fault: the address did not answer with $master's MAC within ${address_limit_s[$fault]} s ($address_s)"
  else
    echo "ok: $fault: a whole game on $master ($fault-east.log); the address answered with its MAC after $address_s s"
  fi
  for name in $reachable; do
    [ "$name" = "$master" ] && continue
    state=$(inside "$name" systemctl is-active vorremund-master.target 2>/dev/null) || true
    [ "$state" = inactive ] || fail "$fault: $name is not Master and vorremund-master.target is '$state'"
  done
}

# The Master is powered off.
fault_power_off() {
  victim=$master
  start=$(now)
  power_off "$victim"
  echo "fault power-off: $victim at $start"
  check_after power-off "$start"
  powered_off=$victim
}

# The Master's node is killed.
fault_killed_node() {
  victim=$master
  start=$(now)
  inside "$victim" systemctl kill --kill-who=main --signal=KILL vorremund.service
  echo "fault killed-node: the node of $victim at $start"
  check_after killed-node "$start"
  [ "$(inside "$victim" systemctl show -p NRestarts --value vorremund.service)" -ge 1 ] ||
    fail "killed-node: systemd did not restart $victim's node"
  # The killed node's host let go of Zantor and the address at once (a sample or two).
  local released
  released=$(sed -n 's/.* released=\([^ ]*\) .*/\1/p' <<<"$last_figures")
  if [ "$released" = none ] || python3 -c "import sys; sys.exit(float('$released') <= 2)"; then
    fail "killed-node: $victim still held Zantor or the address $released s after its node was killed"
  fi
}

# The Master's network is cut, then restored.
fault_cut() {
  victim=$master
  start=$(now)
  ip -n "$sw" link set "c-$victim" down
  echo "$victim" >"$run/cut"
  echo "fault cut: $victim at $start"
  check_after cut "$start"
  local restored
  restored=$(now)
  ip -n "$sw" link set "c-$victim" up
  : >"$run/cut"
  echo "$restored restore $victim" >>"$run/events"
  echo "restored: $victim at $restored"
  # shellcheck disable=SC2046 # the host names, one word each
  if master=$(wait_single_master "$settle_s" $(live_voters)); then
    echo "ok: after the restore $master alone is Master"
  else
    fail "after the restore no single Master in $settle_s s ($master)"
  fi
}

# The powered-off host boots again.
fault_boot() {
  victim=$powered_off
  start=$(now)
  boot "$powered_off"
  echo "fault boot: $powered_off at $start"
  wait_booted "$powered_off" || fail "$powered_off did not boot again"
  check_after boot "$start"
}

powered_off=
for fault in "${faults[@]}"; do
  case "$fault" in
    power-off) fault_power_off ;;
    killed-node) fault_killed_node ;;
    cut) fault_cut ;;
    boot) fault_boot ;;
  esac
done

# --- Judgement ------------------------------------------------------------------------------------
touch "$run/stop"
sleep 1
if python3 "$sampler" judge "$run" >"$run/logs/judge.txt"; then
  echo "ok: no two reachable hosts held the address or ran Zantor beyond the windows"
else
  fail "two reachable hosts held the address or ran Zantor beyond the windows"
fi
sed 's/^/  | /' "$run/logs/judge.txt"
for name in $(live_voters); do
  inside "$name" journalctl -q --no-pager -o json >"$run/logs/$name.journal.json" 2>/dev/null || true
  python3 "$sampler" journal-delays "$run/logs/$name.journal.json" >"$run/logs/$name.delays" || true
  while read -r kind ms; do
    if [ "$ms" = none ] || [ "$ms" -gt 1000 ]; then
      fail "$name: vorremund-master.target's $kind came $ms ms after the node's state line"
    fi
  done <"$run/logs/$name.delays"
  echo "target delays on $name (ms): $(tr '\n' ' ' <"$run/logs/$name.delays")"
done
[ "$(inside m1 cat /run/vorremund/role 2>/dev/null)" = "$(inside m1 ls /run/vorremund | grep -xE 'Slave|Candidate|Master')" ] ||
  fail "m1's on-state command and the state file disagree at the end"

# A burst of state changes ends on the state of its last: m1's state file renamed back and forth
# 25 times by hand (as the node would in a burst), ending on Slave, then on Master, then Slave
# once more. The sampling is over, so m1 may hold what the Master holds for that while.
burst() { inside m1 sh -c "cd /run/vorremund && for i in \$(seq 25); do mv $1 $2 && mv $2 $1; done${3:+ && mv $1 $2}"; }
target_within() {
  local until=$((SECONDS + 2))
  while [ "$SECONDS" -lt "$until" ]; do
    [ "$(inside m1 systemctl is-active vorremund-master.target)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
if burst Slave Master && sleep 1 && target_within inactive &&
  [ "$(inside m1 systemctl is-active zantor.service)" = inactive ]; then
  echo "ok: a burst of 50 changes ending on Slave left m1's target and Zantor stopped"
else
  fail "after a burst ending on Slave m1's target is $(inside m1 systemctl is-active vorremund-master.target)"
fi
if burst Slave Master last && target_within active; then
  echo "ok: a burst ending on Master started m1's target"
else
  fail "after a burst ending on Master m1's target is $(inside m1 systemctl is-active vorremund-master.target)"
fi
if inside m1 mv /run/vorremund/Master /run/vorremund/Slave && target_within inactive; then
  echo "ok: back on Slave, m1's target stopped"
else
  fail "back on Slave m1's target is $(inside m1 systemctl is-active vorremund-master.target)"
fi

[ "$status" = 0 ] && echo "services and the service address followed the Master through every fault"
exit "$status"
