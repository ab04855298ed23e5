#!/usr/bin/env bash
# The Debian packages under a real systemd: a Debian 12 root (scripts/lib/debian_root.sh, made
# and given the packages' dependencies before the tests start) is booted with systemd-nspawn
# on a copy-on-write overlay, with no network but its own loopback; inside it the two built
# .debs (lan-noughts-crosses-server and lan-noughts-crosses) are installed, their units run and
# they are upgraded, removed and purged:
#   - installing starts and enables nothing; systemd knows the units at once (daemon-reload);
#   - "systemctl enable --now directory-service.service" runs it as a dynamic user; it answers
#     a REGISTER and a RESOLVE on 127.0.0.1 and its lines are in the journal; an upgrade
#     restarts it; "systemctl stop" ends it with status 0 after "stopped";
#   - every unit is Type=notify: "systemctl start" returns only once the program's socket is
#     there (no wait after it), and StatusText says what the program holds ("1 service
#     registered", "0 clients, 0 games", "Slave");
#   - zantor.service and vorremund.service start, and their first lines are in the journal; a
#     SIGSTOPped Zantor is restarted by its watchdog within 40 s, a SIGKILLed one by
#     Restart=on-failure;
#   - "apt-get remove" stops a running directory-service and leaves no process, and systemd
#     forgets the units; "apt-get purge" leaves no enable link and no state;
#   - the single package of 1.0.0 (built from its commit before the tests), with units enabled
#     and running, upgrades to the two packages: the units stay enabled, the running ones run
#     the new daemons, no process of the old programs is left.
# With --server-only the root gets the server package alone (server_only_checks below): apt
# pulls no Qt, X, GL or font package, every unit starts, answers, logs and stops with status 0,
# and no executable a unit runs links a Qt or X library.
# Skipped (status 77, saying why) where it cannot run: not root, a tool missing, no root made,
# the dependencies not fetched, or systemd-nspawn unable to boot the root here.
#   systemd_package.sh BUILD_DIR [--server-only]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib="$here/../../scripts/lib"
skip_code=77
skip() { echo "SKIP: $*"; exit "$skip_code"; }

[ "$(id -u)" -eq 0 ] || skip "booting a root with systemd-nspawn needs root"
for tool in systemd-nspawn cpack chroot nsenter mount ip ss python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (systemd-nspawn: package systemd-container)"
done
# shellcheck source=../../scripts/lib/lan.sh
source "$lib/lan.sh"
# Private PID, mount and network namespaces for the whole test: the overlay and every process
# of the container vanish with it, and even apt inside the root has no network to reach.
lan_enter "$@"
# shellcheck source=../../scripts/lib/debian_root.sh
source "$lib/debian_root.sh"

build=$(cd "${1:?usage: systemd_package.sh BUILD_DIR [--server-only]}" && pwd)
server_only=0
[ "${2:-}" = --server-only ] && server_only=1
base=$(debian_root_dir)
[ -f "$base/$DEBIAN_ROOT_MARK" ] ||
  skip "no Debian 12 root at $base: scripts/test makes it before the tests (it needs the package registry); by hand: sudo scripts/debian-root $build"

package=lan-noughts-crosses
server_package=lan-noughts-crosses-server
units=(directory-service.service zantor.service vorremund.service)
# The address range systemd gives dynamic users.
dynamic_uid_min=61184
dynamic_uid_max=65519
boot_timeout_s=90
host_name=nnc-package
interface_address=10.99.0.1

status=0
fail() { echo "FAIL: $*"; status=1; }
# On the private /run that lan_enter mounts: the overlay's upper folder, the package and the logs
# vanish with the test's namespaces even when it is killed before its clean-up runs.
run=$(mktemp -d /run/systemd-package.XXXXXX)
nspawn_pid=
container=
# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
  if [ -n "$nspawn_pid" ] && kill -0 "$nspawn_pid" 2>/dev/null; then
    kill -TERM "$nspawn_pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$nspawn_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$nspawn_pid" 2>/dev/null || true
  fi
  umount "$run/merged" 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT

# --- The root, on an overlay that this run throws away -------------------------------------------
mkdir -p "$run/upper" "$run/work" "$run/merged"
mount -t overlay overlay -o "lowerdir=$base,upperdir=$run/upper,workdir=$run/work" "$run/merged" ||
  skip "cannot mount an overlay on $base here"
root="$run/merged"
# A host of its own: its name resolves from /etc/hosts alone and no name server is known.
echo "$host_name" >"$root/etc/hostname"
printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n' "$host_name" >"$root/etc/hosts"
: >"$root/etc/resolv.conf"
sed -i 's/^hosts:.*/hosts:          files/' "$root/etc/nsswitch.conf"

cpack --config "$build/CPackConfig.cmake" -B "$run/cpack" >"$run/cpack.log" 2>&1 ||
  { cat "$run/cpack.log"; echo "FAIL: cpack"; exit 1; }
for name in "$package" "$server_package"; do
  deb=$(ls "$run/cpack/${name}_"*.deb)
  cp "$deb" "$root/root/$name.deb"
  echo "package: $(basename "$deb")"
done
# What each mode installs: the server package alone, or both.
if [ "$server_only" = 1 ]; then
  new_debs=("/root/$server_package.deb")
else
  new_debs=("/root/$server_package.deb" "/root/$package.deb")
fi
# The single package of 1.0.0 that the upgrade starts from, when it could be built.
previous_deb=$(compgen -G "$(debian_root_previous_dir)/${package}_*.deb" | head -n 1) || previous_deb=
if [ -n "$previous_deb" ] && [ "$server_only" = 0 ]; then
  cp "$previous_deb" "$root/root/previous.deb"
  echo "previous package: $(basename "$previous_deb")"
fi
# Every dependency must already be in the root's apt cache: nothing can be fetched from here.
chroot "$root" apt-get install -q -y --no-download --download-only "${new_debs[@]}" >"$run/fetch.log" 2>&1 ||
  { tail -n 5 "$run/fetch.log"; skip "the packages' dependencies are not in $base's apt cache: scripts/test fetches them before the tests; by hand: sudo scripts/debian-root $build"; }
if [ -f "$root/root/previous.deb" ] &&
  ! chroot "$root" apt-get install -q -y --no-download --download-only /root/previous.deb >"$run/fetch.log" 2>&1; then
  echo "not checked: the upgrade from $(basename "$previous_deb"), whose dependencies are not in the apt cache"
  rm -f "$root/root/previous.deb"
fi

# --- Boot -----------------------------------------------------------------------------------------
systemd-nspawn -q --boot --private-network --register=no --keep-unit --resolv-conf=off \
  --timezone=off --link-journal=no --hostname="$host_name" -D "$root" >"$run/nspawn.log" 2>&1 </dev/null &
nspawn_pid=$!

# The container's systemd: the process named systemd below nspawn, in a network namespace that is
# not this script's.
find_container() {
  local pid parent
  for comm in /proc/[0-9]*/comm; do
    pid=${comm#/proc/}; pid=${pid%/comm}
    [ "$(cat "$comm" 2>/dev/null)" = systemd ] || continue
    parent=$pid
    while [ -n "$parent" ] && [ "$parent" -gt 1 ] && [ "$parent" != "$nspawn_pid" ]; do
      parent=$(awk '/^PPid:/ {print $2}' "/proc/$parent/status" 2>/dev/null)
    done
    [ "$parent" = "$nspawn_pid" ] || continue
    [ "$(readlink "/proc/$pid/ns/net")" != "$(readlink /proc/self/ns/net)" ] || continue
    echo "$pid"
    return 0
  done
  return 1
}
inside() { nsenter -t "$container" -a "$@"; }

deadline=$((SECONDS + boot_timeout_s))
state=
while [ "$SECONDS" -lt "$deadline" ]; do
  kill -0 "$nspawn_pid" 2>/dev/null || { tail -n 20 "$run/nspawn.log"; skip "systemd-nspawn cannot boot the root here (it ended; its output above)"; }
  if [ -z "$container" ]; then container=$(find_container) || container=; fi
  if [ -n "$container" ]; then
    state=$(inside systemctl is-system-running 2>/dev/null) || true
    case "$state" in running | degraded) break ;; esac
  fi
  sleep 0.5
done
case "$state" in
  running) echo "ok: the root booted, systemd is PID 1 of the container (pid $container here)" ;;
  degraded)
    echo "ok: the root booted (degraded: $(inside systemctl --failed --plain --no-legend | awk '{print $1}' | tr '\n' ' '))" ;;
  *) tail -n 20 "$run/nspawn.log"; skip "systemd-nspawn started but the container did not finish booting in $boot_timeout_s s (state '${state:-none}')" ;;
esac
[ "$(inside cat /proc/1/comm)" = systemd ] || fail "PID 1 of the container is not systemd"
nsenter -t "$container" -n ip -o link | grep -qv ': lo:' && fail "the container has an interface besides loopback"

# Polls COMMAND inside the container until its output matches REGEX (grep -E); 1 on timeout.
# Each output is read whole before it is matched: grep -q ends at the first match, and a writer
# still writing would then end on SIGPIPE and fail the pipeline under pipefail.
wait_inside() {
  local timeout=$1 regex=$2
  shift 2
  local until=$((SECONDS + timeout))
  while [ "$SECONDS" -lt "$until" ]; do
    grep -qE "$regex" <<<"$(inside "$@" 2>/dev/null)" && return 0
    sleep 0.2
  done
  return 1
}
# Polls the container's listening TCP sockets until ADDRESS:PORT is one; 1 on timeout. Looks at
# least once, so a timeout of 0 asks whether it listens now.
wait_for_listener() {
  local until=$((SECONDS + $1))
  while true; do
    grep -qxF "$2" <<<"$(nsenter -t "$container" -n ss -Hltn | awk '{print $4}')" && return 0
    [ "$SECONDS" -lt "$until" ] || return 1
    sleep 0.2
  done
}
unit_property() { inside systemctl show -p "$2" --value "$1"; }
# The program's own lines in the journal (its SyslogIdentifier), without systemd's.
program_lines() { inside journalctl -q --no-pager -o cat -t "$1"; }
running_processes() {
  local name=$1 count=0 comm
  for comm in /proc/[0-9]*/comm; do
    [ "$(cat "$comm" 2>/dev/null)" = "$name" ] && count=$((count + 1))
  done
  echo "$count"
}

# --- The server package alone (--server-only) ------------------------------------------------------
# Package names of the desktop stack (Qt, X, GL, fonts), which a server must not pull in, and the
# file names of its libraries, which no executable a unit runs may link.
desktop_package_regex='qt|^libx11|xcb|^libxau|^libxdmcp|^libxext|^libxrender|^libxkb|^libxi6|^libxfixes|^libxshmfence|^libxxf86|^libsm6|^libice6|^libgl|^libegl|^libopengl|mesa|^libdrm|wayland|font|freetype|harfbuzz|^x11-'
desktop_library_regex='libQt|libX|libxcb|libGL|libEGL|libOpenGL|libfontconfig|libfreetype|libwayland|libdrm'

# A REGISTER and a RESOLVE of GameServer on 127.0.0.1 inside the container; prints
# "ADDRESS PORT LENGTH" of the answer.
loopback_resolve() {
  inside python3 -c '
import socket, struct
server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
server.sendto(b"REGISTER:GameServer:8000".ljust(50, b"\0"), ("127.0.0.1", 8008))
client = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
client.bind(("127.0.0.1", 8002))
client.settimeout(5)
for attempt in range(10):
    client.sendto(b"RESOLVE:GameServer".ljust(50, b"\0"), ("127.0.0.1", 8008))
    try:
        data = client.recv(64)
    except socket.timeout:
        continue
    if data[:4] != bytes(4):
        break
print(socket.inet_ntoa(data[:4]), struct.unpack("<I", data[4:8])[0], len(data))' 2>&1 || true
}

# The executable a unit's ExecStart names.
unit_executable() { sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$root/usr/lib/systemd/system/$1"; }

server_only_checks() {
  local before after pulled offending unit executable libraries program answer code exit_status
  # shellcheck disable=SC2016 # a dpkg-query format, not a shell expansion
  before=$(inside dpkg-query -W -f='${Package}\n' | sort)
  offending=$(grep -E "$desktop_package_regex" <<<"$before") || offending=
  [ -z "$offending" ] || fail "the root has desktop packages before the install: $(tr '\n' ' ' <<<"$offending")"
  if inside apt-get install -q -y "/root/$server_package.deb" >"$run/install.log" 2>&1; then
    echo "ok: apt-get installed $server_package alone inside the container"
  else
    tail -n 20 "$run/install.log"; fail "apt-get install $server_package"; return
  fi
  # shellcheck disable=SC2016 # a dpkg-query format, not a shell expansion
  after=$(inside dpkg-query -W -f='${Package}\n' | sort)
  pulled=$(comm -13 <(echo "$before") <(echo "$after"))
  echo "apt installed: $(tr '\n' ' ' <<<"$pulled")"
  offending=$(grep -E "$desktop_package_regex" <<<"$pulled") || offending=
  if [ -z "$offending" ]; then
    echo "ok: apt pulled no Qt, X, GL or font package"
  else
    fail "apt pulled desktop packages: $(tr '\n' ' ' <<<"$offending")"
  fi
  for program in Zantor Quillet Vorremund Kestrune; do
    [ ! -e "$root/usr/bin/$program" ] || fail "the server package installed the window program $program"
  done

  for unit in "${units[@]}"; do
    executable=$(unit_executable "$unit")
    libraries=$(inside ldd "$executable" 2>&1) || { fail "ldd $executable: $libraries"; continue; }
    offending=$(grep -E "$desktop_library_regex" <<<"$libraries") || offending=
    if [ -z "$offending" ]; then
      echo "ok: $unit runs $executable, which links $(awk '{print $1}' <<<"$libraries" | tr '\n' ' ')"
    else
      fail "$unit runs $executable, which links $(tr '\n' ' ' <<<"$offending")"
    fi
  done

  # An interface besides loopback, with a route for the broadcasts: Zantor and Vorremund take
  # its address (their host name has 127.0.1.1), and a node alone must send its triggers.
  { nsenter -t "$container" -n ip link add nnc0 type veth peer name nnc1 &&
    nsenter -t "$container" -n ip addr add "$interface_address/24" dev nnc0 &&
    nsenter -t "$container" -n ip link set nnc1 up && nsenter -t "$container" -n ip link set nnc0 up &&
    nsenter -t "$container" -n ip route add default dev nnc0; } ||
    fail "cannot add an interface inside the container"
  inside systemctl enable --now "${units[@]}" >"$run/enable.log" 2>&1 ||
    { cat "$run/enable.log"; fail "systemctl enable --now ${units[*]}"; }
  wait_inside 10 '^listening on' journalctl -q --no-pager -o cat -t directory-service ||
    fail "directory-service logged no 'listening on'"
  answer=$(loopback_resolve)
  if [ "$answer" = "127.0.0.1 8000 8" ]; then
    echo "ok: directory-service answered the RESOLVE with $answer"
  else
    fail "directory-service answered '$answer', wanted '127.0.0.1 8000 8'"
  fi
  if wait_for_listener 10 "$interface_address:8000"; then
    echo "ok: zantor.service listens on $interface_address:8000"
  else
    fail "zantor.service does not listen on $interface_address:8000"
  fi
  # A node alone hears no Master and no higher candidate: it becomes Master by itself.
  if wait_inside 60 '^state: Master$' journalctl -q --no-pager -o cat -t vorremund; then
    echo "ok: vorremund.service alone reached Master"
  else
    fail "vorremund.service did not reach Master alone in 60 s"
  fi
  for program in directory-service zantor vorremund; do
    [ "$(inside systemctl is-active "$program.service")" = active ] || fail "$program.service is not active"
    echo "first lines of $program in the journal:"
    program_lines "$program" | head -n 5 | sed 's/^/  | /'
    [ -n "$(program_lines "$program")" ] || fail "$program wrote nothing to the journal"
  done
  inside systemctl stop "${units[@]}" || fail "systemctl stop ${units[*]}"
  for unit in "${units[@]}"; do
    code=$(unit_property "$unit" ExecMainCode)
    exit_status=$(unit_property "$unit" ExecMainStatus)
    if [ "$code" = 1 ] && [ "$exit_status" = 0 ]; then
      echo "ok: $unit stopped with status 0"
    else
      fail "$unit stopped with code $code, status $exit_status"
      inside journalctl -q --no-pager -u "$unit" | tail -n 15
    fi
  done
}

# --- The upgrade from the single package of 1.0.0 --------------------------------------------------
# Runs last, on a root whose new packages were purged: the old package is installed, two of its
# units run and all three are enabled, then the two new packages are installed over it.
upgrade_from_single_package() {
  local unit pid exe version state
  local -A old_pid=() want_exe=([directory-service.service]=/usr/bin/directory-service
    [zantor.service]=/usr/bin/zantor-server)
  if [ ! -f "$root/root/previous.deb" ]; then
    echo "not checked: the upgrade from the single package of 1.0.0 (not built: sudo scripts/debian-root $build)"
    return
  fi
  if ! inside apt-get install -q -y /root/previous.deb >"$run/previous.log" 2>&1; then
    tail -n 20 "$run/previous.log"; fail "apt-get install of the previous package"; return
  fi
  # shellcheck disable=SC2016 # a dpkg-query format, not a shell expansion
  echo "previous package installed: $package $(inside dpkg-query -W -f='${Version}' "$package")"
  # The drop-in made above names the new executable, which the old package does not have.
  rm -rf "$root/etc/systemd/system/vorremund.service.d"
  inside systemctl daemon-reload
  inside systemctl enable "${units[@]}" >"$run/enable.log" 2>&1 || { cat "$run/enable.log"; fail "systemctl enable ${units[*]}"; }
  inside systemctl start directory-service.service zantor.service || fail "the old units did not start"
  wait_for_listener 20 "$interface_address:8000" || fail "the old zantor.service does not listen"
  for unit in "${!want_exe[@]}"; do
    old_pid[$unit]=$(unit_property "$unit" MainPID)
  done
  exe=$(inside readlink "/proc/${old_pid[zantor.service]}/exe" 2>/dev/null) || exe=
  [ "$exe" = /usr/bin/Zantor ] || fail "the old zantor.service runs '$exe', not /usr/bin/Zantor"

  if inside apt-get install -q -y "${new_debs[@]}" >"$run/split.log" 2>&1; then
    echo "ok: apt-get upgraded $package 1.0.0 to $package and $server_package"
  else
    tail -n 20 "$run/split.log"; fail "apt-get install of the new packages over the previous one"; return
  fi
  for name in "$package" "$server_package"; do
    # shellcheck disable=SC2016 # a dpkg-query format, not a shell expansion
    version=$(inside dpkg-query -W -f='${db:Status-Abbrev}${Version}' "$name" 2>/dev/null) || version=
    [ "$version" = "ii $(dpkg-deb -f "$root/root/$name.deb" Version)" ] || fail "after the upgrade $name is '$version'"
  done
  for unit in "${units[@]}"; do
    state=$(inside systemctl is-enabled "$unit" 2>/dev/null) || true
    [ "$state" = enabled ] || fail "$unit is '$state' after the upgrade, not enabled"
    [ "$(unit_property "$unit" NeedDaemonReload)" = no ] || fail "$unit needs a daemon-reload after the upgrade"
  done
  [ "$(inside systemctl is-active vorremund.service 2>/dev/null)" = inactive ] ||
    fail "the upgrade started vorremund.service, which was enabled but not running"
  for unit in "${!want_exe[@]}"; do
    pid=$(unit_property "$unit" MainPID)
    exe=$(inside readlink "/proc/$pid/exe" 2>/dev/null) || exe=
    if [ "$(inside systemctl is-active "$unit")" = active ] && [ "$pid" != "${old_pid[$unit]}" ] &&
      [ "$exe" = "${want_exe[$unit]}" ]; then
      echo "ok: the upgrade restarted $unit (pid ${old_pid[$unit]}, then $pid running $exe)"
    else
      fail "after the upgrade $unit is $(inside systemctl is-active "$unit"), pid ${old_pid[$unit]} then $pid running '$exe'"
    fi
  done
  [ "$(running_processes Zantor)" = 0 ] || fail "a process of the old Zantor is left after the upgrade"
  [ "$(unit_executable zantor.service)" = /usr/bin/zantor-server ] || fail "zantor.service does not start zantor-server"
  wait_for_listener 10 "$interface_address:8000" || fail "zantor-server does not listen after the upgrade"
  [ "$status" = 0 ] && echo "ok: the upgrade kept the units enabled, and the running ones run the new daemons"
  inside systemctl stop "${units[@]}" || true
  inside apt-get purge -q -y "$package" "$server_package" >"$run/purge.log" 2>&1 || { tail -n 20 "$run/purge.log"; fail "apt-get purge after the upgrade"; }
}

if [ "$server_only" = 1 ]; then
  server_only_checks
  [ "$status" = 0 ] && echo "the server package works alone under systemd"
  exit "$status"
fi

# --- Install, with no network: nothing enabled or started, systemd knows the units ---------------
if inside apt-get install -q -y "${new_debs[@]}" >"$run/install.log" 2>&1; then
  echo "ok: apt-get installed both packages inside the container"
else
  tail -n 20 "$run/install.log"; fail "apt-get install"; exit 1
fi
for unit in "${units[@]}"; do
  enabled=$(inside systemctl is-enabled "$unit" 2>/dev/null) || true
  active=$(inside systemctl is-active "$unit" 2>/dev/null) || true
  [ "$enabled" = disabled ] || fail "$unit after install is '$enabled', not disabled"
  [ "$active" = inactive ] || fail "$unit after install is '$active', not inactive"
  [ "$(unit_property "$unit" LoadState)" = loaded ] || fail "$unit is not loaded after install"
  [ "$(unit_property "$unit" NeedDaemonReload)" = no ] || fail "$unit needs a daemon-reload after install"
done
[ "$status" = 0 ] && echo "ok: ${units[*]} installed, known to systemd, not enabled, not started"

# --- directory-service ----------------------------------------------------------------------------
ds=directory-service.service
inside systemctl enable --now "$ds" >"$run/enable.log" 2>&1 || { cat "$run/enable.log"; fail "systemctl enable --now $ds"; }
# Type=notify: the start returned once the socket receives, so it is there without waiting.
if grep -qxF '0.0.0.0:8008' <<<"$(nsenter -t "$container" -n ss -Hlun | awk '{print $4}')"; then
  echo "ok: systemctl start returned with directory-service receiving on UDP 8008"
else
  fail "directory-service did not receive on UDP 8008 when systemctl start returned"
fi
[ "$(unit_property "$ds" Type)" = notify ] || fail "$ds is not Type=notify"
wait_inside 10 '^listening on' journalctl -q --no-pager -o cat -t directory-service ||
  fail "directory-service logged no 'listening on'"
[ -L "$root/etc/systemd/system/multi-user.target.wants/$ds" ] || fail "enable made no link in multi-user.target.wants"
main_pid=$(unit_property "$ds" MainPID)
uid=$(inside sed -n 's/^Uid:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$main_pid/status" 2>/dev/null) || uid=
if [ -n "$uid" ] && [ "$uid" -ge "$dynamic_uid_min" ] && [ "$uid" -le "$dynamic_uid_max" ]; then
  echo "ok: directory-service runs as dynamic user $uid ($(unit_property "$ds" User))"
else
  fail "directory-service (pid $main_pid) runs as uid '${uid:-unknown}', not a dynamic user"
fi
answer=$(loopback_resolve)
if [ "$answer" = "127.0.0.1 8000 8" ]; then
  echo "ok: directory-service answered the RESOLVE with $answer"
else
  fail "directory-service answered '$answer', wanted '127.0.0.1 8000 8'"
fi
wait_inside 5 'GameServer' journalctl -q --no-pager -o cat -t directory-service ||
  fail "the journal has no line of the registration"
if wait_inside 5 '^1 service registered$' systemctl show -p StatusText --value "$ds"; then
  echo "ok: directory-service's StatusText says '1 service registered'"
else
  fail "directory-service's StatusText is '$(unit_property "$ds" StatusText)'"
fi
echo "journal of directory-service:"
program_lines directory-service | sed 's/^/  | /'

# An upgrade (the same version again) restarts the running service.
inside apt-get install -q -y --reinstall "${new_debs[@]}" >"$run/upgrade.log" 2>&1 ||
  { tail -n 20 "$run/upgrade.log"; fail "apt-get install --reinstall"; }
new_pid=$(unit_property "$ds" MainPID)
if [ "$(inside systemctl is-active "$ds")" = active ] && [ "$new_pid" != "$main_pid" ] && [ "$new_pid" != 0 ]; then
  echo "ok: the upgrade restarted directory-service (pid $main_pid, then $new_pid)"
else
  fail "after the upgrade directory-service is $(inside systemctl is-active "$ds"), pid $main_pid then $new_pid"
fi

inside systemctl stop "$ds" || fail "systemctl stop $ds"
code=$(unit_property "$ds" ExecMainCode)
exit_status=$(unit_property "$ds" ExecMainStatus)
last=$(program_lines directory-service | tail -n 1)
# ExecMainCode 1 is CLD_EXITED: the program returned, no signal ended it.
if [ "$code" = 1 ] && [ "$exit_status" = 0 ] && [ "$last" = stopped ]; then
  echo "ok: systemctl stop ended directory-service with status 0 after 'stopped'"
else
  fail "after systemctl stop: code $code, status $exit_status, last line '$last'"
fi

# --- A shared key through the unit, as the operators' guide sets it up -------------------------------
# The key in the unit's state folder, which systemd gives to the dynamic user at the start; a
# drop-in adds --key-file; "systemctl reload" (ExecReload=, SIGHUP) rereads it in place, also
# after the key command edited it as root, and keeps the old keys for a file refused meanwhile.
key_dir=/var/lib/directory-service
key_file=$key_dir/key
key_dropin="$root/etc/systemd/system/$ds.d/key.conf"
ds_exec=$(sed -n 's/^ExecStart=//p' "$root/usr/lib/systemd/system/$ds")
first_id=$(inside lan-noughts-crosses-key new /root/lan.key) || fail "lan-noughts-crosses-key new"
inside install -D -m 0600 /root/lan.key "$key_file" || fail "install the key file"
mkdir -p "$(dirname "$key_dropin")"
printf '[Service]\nStateDirectory=directory-service\nExecStart=\nExecStart=%s --key-file %s\n' "$ds_exec" "$key_file" \
  >"$key_dropin"
inside systemctl daemon-reload
inside systemctl start "$ds" || { fail "systemctl start $ds with a key"; inside journalctl -q --no-pager -u "$ds" | tail -n 5; }
key_pid=$(unit_property "$ds" MainPID)
key_uid=$(inside stat -L -c %u "$key_file" 2>/dev/null) || key_uid=
ds_uid=$(inside sed -n 's/^Uid:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$key_pid/status" 2>/dev/null) || ds_uid=
if [ "$(inside systemctl is-active "$ds")" = active ] && [ -n "$ds_uid" ] && [ "$key_uid" = "$ds_uid" ]; then
  echo "ok: directory-service started with the key in its state folder, owned by its dynamic user $ds_uid"
else
  fail "directory-service with a key: $(inside systemctl is-active "$ds"), key owned by '$key_uid', service uid '$ds_uid'"
  inside journalctl -q --no-pager -u "$ds" | tail -n 5
fi
second_id=$(inside lan-noughts-crosses-key add "$key_file") || fail "lan-noughts-crosses-key add"
inside systemctl reload "$ds" || fail "systemctl reload $ds"
if wait_inside 10 "^Key file $key_file reread: key $first_id signs, $second_id accepted\$" \
  journalctl -q --no-pager -o cat -t directory-service && [ "$(unit_property "$ds" MainPID)" = "$key_pid" ]; then
  echo "ok: systemctl reload reread the key file in place (keys $first_id, $second_id; pid $key_pid)"
else
  fail "systemctl reload did not reread the key file in place"
  program_lines directory-service | tail -n 5
fi
inside chmod 644 "$key_file"
inside systemctl reload "$ds" || fail "systemctl reload $ds with an open key file"
if wait_inside 10 "^directory-service: Key file $key_file not reread, key $first_id still signs, $second_id accepted: mode 0644" \
  journalctl -q --no-pager -o cat -t directory-service && [ "$(inside systemctl is-active "$ds")" = active ]; then
  echo "ok: a key file refused at the reload kept the old keys, with one line why"
else
  fail "a key file refused at the reload: no line, or the service ended"
  inside journalctl -q --no-pager -u "$ds" | tail -n 5
fi
inside systemctl stop "$ds" || fail "systemctl stop $ds with a key"
rm -f "$key_dropin"
rmdir "$(dirname "$key_dropin")" 2>/dev/null || true
inside systemctl daemon-reload

# --- Zantor and Vorremund without a window --------------------------------------------------------
# An interface besides loopback (a veth pair with both ends inside the container's own network
# namespace), so that Zantor's address lookup goes on from the loopback address its host name
# has (127.0.1.1, as on a Debian host) to the interface list, which its sandbox must let it read.
{ nsenter -t "$container" -n ip link add nnc0 type veth peer name nnc1 &&
  nsenter -t "$container" -n ip addr add "$interface_address/24" dev nnc0 &&
  nsenter -t "$container" -n ip link set nnc1 up && nsenter -t "$container" -n ip link set nnc0 up; } ||
  fail "cannot add an interface inside the container"
# Vorremund's --on-state as an administrator adds it: a drop-in that replaces ExecStart and
# gives the command a runtime folder, where the command writes the state it was called with.
mkdir -p "$root/etc/systemd/system/vorremund.service.d" "$root/usr/local/sbin"
cat >"$root/usr/local/sbin/vorremund-role" <<'SCRIPT'
#!/bin/sh
echo "role $1 (was ${VORREMUND_OLD_STATE:-none})"
echo "$1" >/run/vorremund/role
SCRIPT
chmod 755 "$root/usr/local/sbin/vorremund-role"
vorremund_exec=$(sed -n 's/^ExecStart=//p' "$root/usr/lib/systemd/system/vorremund.service")
printf '[Service]\nExecStart=\nExecStart=%s --on-state /usr/local/sbin/vorremund-role\nRuntimeDirectory=vorremund\n' \
  "$vorremund_exec" >"$root/etc/systemd/system/vorremund.service.d/on-state.conf"
inside systemctl daemon-reload
# Enabled, they stay loaded once stopped (an unneeded inactive unit is unloaded at once, and its
# exit status with it), and the purge below has their links to remove too.
inside systemctl enable --now zantor.service vorremund.service >"$run/enable.log" 2>&1 ||
  { cat "$run/enable.log"; fail "systemctl enable --now zantor.service vorremund.service"; }
# Type=notify: the start returned once the server listens, so it listens without waiting.
if wait_for_listener 0 "$interface_address:8000"; then
  echo "ok: systemctl start returned with zantor.service listening on $interface_address:8000, the interface's address"
else
  fail "zantor.service did not listen on $interface_address:8000 when systemctl start returned: $(nsenter -t "$container" -n ss -Hltn | awk '{print $4}' | tr '\n' ' ')"
fi
wait_inside 10 '.' journalctl -q --no-pager -o cat -t zantor || fail "zantor wrote no line to the journal"
wait_inside 10 '^state: Slave$' journalctl -q --no-pager -o cat -t vorremund || fail "vorremund logged no 'state: Slave'"
for unit in zantor.service vorremund.service; do
  [ "$(unit_property "$unit" Type)" = notify ] || fail "$unit is not Type=notify"
  [ "$(unit_property "$unit" WatchdogUSec)" = 30s ] || fail "$unit has the watchdog '$(unit_property "$unit" WatchdogUSec)', not 30s"
done
zantor_status=$(unit_property zantor.service StatusText)
vorremund_status=$(unit_property vorremund.service StatusText)
if [ "$zantor_status" = "0 clients, 0 games" ] && [[ "$vorremund_status" =~ ^(Slave|Candidate|Master\ since\ [0-9:]{8})$ ]]; then
  echo "ok: StatusText of zantor '$zantor_status', of vorremund '$vorremund_status'"
else
  fail "StatusText of zantor '$zantor_status', of vorremund '$vorremund_status'"
fi
if wait_inside 10 '^on-state Slave: exit status 0$' journalctl -q --no-pager -o cat -t vorremund &&
  [ "$(inside cat /run/vorremund/role 2>/dev/null)" = Slave ]; then
  echo "ok: the drop-in's --on-state command ran in the sandbox for Slave and wrote /run/vorremund/role"
else
  fail "the --on-state command did not run, end with status 0 and write /run/vorremund/role"
fi
for program in zantor vorremund; do
  echo "first lines of $program in the journal:"
  program_lines "$program" | head -n 5 | sed 's/^/  | /'
  [ "$(inside systemctl is-active "$program.service")" = active ] || fail "$program.service is not active"
done
# A hung loop: the watchdog (30 s, WATCHDOG=1 every 15 s) ends it, Restart=on-failure starts it
# again after RestartSec=5s. Then a SIGKILL, which Restart=on-failure answers alone.
restarted_after() {
  local signal=$1 limit=$2 pid restarts started until
  pid=$(unit_property zantor.service MainPID)
  restarts=$(unit_property zantor.service NRestarts)
  started=$SECONDS
  until=$((SECONDS + limit))
  inside kill "-$signal" "$pid"
  while [ "$SECONDS" -lt "$until" ]; do
    if [ "$(unit_property zantor.service NRestarts)" -gt "$restarts" ] &&
      [ "$(inside systemctl is-active zantor.service 2>/dev/null)" = active ] &&
      wait_for_listener 0 "$interface_address:8000"; then
      echo "ok: a SIG$signal ended zantor (pid $pid); it listens again as pid $(unit_property zantor.service MainPID) after $((SECONDS - started)) s"
      return 0
    fi
    sleep 0.5
  done
  fail "zantor.service not restarted within $limit s of a SIG$signal (NRestarts $(unit_property zantor.service NRestarts), $(unit_property zantor.service ActiveState))"
  inside journalctl -q --no-pager -u zantor.service | tail -n 10
}
restarted_after STOP 40
restarted_after KILL 15
inside systemctl stop zantor.service vorremund.service || fail "systemctl stop zantor.service vorremund.service"
for program in zantor vorremund; do
  code=$(unit_property "$program.service" ExecMainCode)
  exit_status=$(unit_property "$program.service" ExecMainStatus)
  if [ "$code" != 1 ] || [ "$exit_status" != 0 ]; then
    fail "$program.service stopped with code $code, status $exit_status"
    inside journalctl -q --no-pager -u "$program.service" | tail -n 15
  fi
done
[ "$status" = 0 ] && echo "ok: zantor.service and vorremund.service ran, logged and stopped with status 0"

# --- Remove while it runs, then purge -------------------------------------------------------------
inside systemctl start "$ds" || fail "systemctl start $ds"
wait_inside 10 active systemctl is-active "$ds" || fail "$ds did not start again"
inside apt-get remove -q -y "$package" "$server_package" >"$run/remove.log" 2>&1 || { tail -n 20 "$run/remove.log"; fail "apt-get remove"; }
active=$(inside systemctl is-active "$ds" 2>/dev/null) || true
left=$(running_processes directory-servi)
if [ "$active" != active ] && [ "$left" = 0 ]; then
  echo "ok: apt-get remove stopped directory-service; no process is left"
else
  fail "after apt-get remove directory-service is '$active' with $left processes"
fi
for unit in "${units[@]}"; do
  load=$(unit_property "$unit" LoadState)
  [ "$load" = not-found ] || fail "systemd still has $unit ($load) after the removal: no daemon-reload"
done
# A removal keeps the administrator's configuration, the enable link included; a purge does not.
[ -L "$root/etc/systemd/system/multi-user.target.wants/$ds" ] || fail "apt-get remove took the enable link (only purge should)"
inside apt-get purge -q -y "$package" "$server_package" >"$run/purge.log" 2>&1 || { tail -n 20 "$run/purge.log"; fail "apt-get purge"; }
links=$(find "$root/etc/systemd" -name "$ds" -o -name zantor.service -o -name vorremund.service)
state_files=$(find "$root/var/lib/systemd/deb-systemd-helper-enabled" \( -name "$ds*" -o -name 'zantor.service*' -o -name 'vorremund.service*' \) 2>/dev/null)
if [ -z "$links" ] && [ -z "$state_files" ]; then
  echo "ok: apt-get purge left no enable link and no state"
else
  fail "after apt-get purge: ${links}${state_files}"
fi
for name in "$package" "$server_package"; do
  # shellcheck disable=SC2016 # a dpkg-query format, not a shell expansion
  dpkg_state=$(inside dpkg-query -W -f='${db:Status-Abbrev}' "$name" 2>/dev/null) || dpkg_state=
  case "$dpkg_state" in "" | "un "*) ;; *) fail "dpkg still has $name ($dpkg_state)" ;; esac
done

upgrade_from_single_package

[ "$status" = 0 ] && echo "the packages work under systemd"
exit "$status"
