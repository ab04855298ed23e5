# shellcheck shell=bash
# Simulated LAN: one network namespace per host, joined by a bridge with no uplink that lives in
# a dedicated "switch" namespace, so nothing is configured in the caller's own namespace and no
# datagram can leave the machine.
#
#   source scripts/lib/lan.sh
#   lan_enter "$@"          Re-runs the calling script ($0) inside private PID, mount and network
#                           namespaces (and a user namespace when not root), so every namespace,
#                           mount and process of the LAN vanishes with the script even if it is
#                           killed; the script's own network has only loopback, and /run and
#                           the X socket folder are its own. Call it first.
#                           Exits 77 (skip) with a message when no namespaces can be made.
#   lan_need TOOL...        Exits 77 (skip), naming it, when a TOOL is not installed.
#   lan_init [TAG]          Starts a LAN with a per-run id; installs the EXIT/INT/TERM/HUP trap
#                           that tears it down. Sets LAN_ID and LAN_DIR (its state directory,
#                           removed by lan_down: keep logs that must survive elsewhere).
#   lan_up NAME...          Adds hosts, in order: 10.77.0.11, .12, ... on 10.77.0.0/24. Each has
#                           lo up, eth0 with its address, a default route via eth0 (so sends to
#                           255.255.255.255 work), and, for commands run with lan_exec*, its own
#                           host name and /etc/hosts (all hosts of the LAN), nsswitch.conf
#                           ("hosts: files"), an empty resolv.conf and a runtime directory of
#                           its own (XDG_RUNTIME_DIR, mode 700, which Qt wants).
#   lan_exec HOST CMD...    Runs CMD on HOST in the foreground; returns its status.
#   lan_exec_bg HOST CMD... Starts CMD on HOST in the background; sets LAN_PID and records it.
#                           Redirect as usual: lan_exec_bg a prog >a.log 2>&1. Do not call it in
#                           $(...): the process would belong to a subshell.
#   lan_stop PID [GRACE_S]  SIGTERM, then SIGKILL after GRACE_S (default 5) seconds.
#   lan_wait PID [TIMEOUT_S]  Waits for a background process; returns its status, 124 on timeout.
#   lan_wait_for FILE REGEX [TIMEOUT_S]  Polls FILE until a line matches (grep -E); 1 on timeout.
#   lan_sleep SECONDS       A sleep that an interrupt cuts short (use it for long waits).
#   lan_addr HOST           Prints HOST's address.      lan_hosts   Prints the host names.
#   lan_ns HOST             Prints HOST's namespace name (for ip -n / ip netns exec).
#   lan_link_down HOST / lan_link_up HOST   Cuts / restores HOST's port on the bridge.
#   lan_xvfb_start [WxHxD]  Starts Xvfb (-nolisten tcp -nolisten local) on a free display and
#                           exports DISPLAY, so lan_exec/lan_exec_bg programs reach it through
#                           /tmp/.X11-unix/XN. Sets LAN_XVFB_PID.     lan_xvfb_stop   Stops it.
#   lan_screenshot FILE     Saves the whole Xvfb screen as an image (ImageMagick import).
#   lan_down                Stops every recorded process and everything still running in the
#                           LAN's namespaces, deletes the namespaces (and with them the veths and
#                           the bridge), stops Xvfb and removes LAN_DIR. Safe to call twice.
#   lan_attach DIR          Uses an existing LAN's state directory (for the scripts/lan CLI).
#
# A caller that needs its own clean-up defines lan_cleanup_hook; lan_down calls it first.
# Environment: LAN_SUBNET (default 10.77.0), LAN_FIRST_HOST (default 11), LAN_VERBOSE=1.

LAN_SUBNET=${LAN_SUBNET:-10.77.0}
LAN_FIRST_HOST=${LAN_FIRST_HOST:-11}
LAN_SKIP_CODE=77
LAN_PID=
LAN_XVFB_PID=
LAN_PIDS=()
LAN_ID=
LAN_DIR=

lan__log() { if [ "${LAN_VERBOSE:-0}" = 1 ]; then echo "lan: $*" >&2; fi; }
lan__die() { echo "lan: $*" >&2; return 1; }

# shellcheck source=private.sh
source "$(dirname "${BASH_SOURCE[0]}")/private.sh"

lan_enter() {
  if [ "${LAN_ENTERED:-}" = "$$" ]; then
    lan__prepare_mounts
    return 0
  fi
  if ! command -v ip >/dev/null || ! command -v unshare >/dev/null; then
    echo "SKIP: the simulated LAN needs ip (iproute2) and unshare (util-linux)" >&2
    exit "$LAN_SKIP_CODE"
  fi
  if ! private_probe sh -c 'ip link add lanprobe0 type bridge'; then
    echo "SKIP: the simulated LAN needs root or unprivileged user namespaces with bridge and veth support" >&2
    exit "$LAN_SKIP_CODE"
  fi
  # The script runs again as the only child of a new PID namespace's first process: when it ends,
  # the kernel ends everything it started, and the private mount namespace takes /run/netns with
  # it. SIGTERM, SIGINT and SIGHUP to the script reach it there. Its own network namespace has
  # only loopback, so nothing the script itself sends can leave either. The private /run holds
  # /run/netns (which a user namespace could not create on the host's /run) and Qt's runtime
  # directory.
  local status=0
  # shellcheck disable=SC2016 # expanded by the inner bash
  private_run bash -c 'export LAN_ENTERED=$$; exec bash "$0" "$@"' "$0" "$@" || status=$?
  exit "$status"
}

lan_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit "$LAN_SKIP_CODE"; }
  done
}

lan__prepare_mounts() {
  # The X socket folder is private, so a script's Xvfb and programs see only each other even
  # when other scripts run side by side (the end-to-end tests under ctest -j). /tmp itself stays
  # shared, since the tree being tested may live there: the /tmp/.XN-lock files keep display
  # numbers apart, and a display number that two scripts did share would still not connect them.
  # The caller's own local display (DISPLAY=:N) stays reachable: its socket is carried over.
  local display_socket=
  if [[ "${DISPLAY:-}" =~ ^:([0-9]+)(\.[0-9]+)?$ ]] && [ -S "/tmp/.X11-unix/X${BASH_REMATCH[1]}" ]; then
    display_socket="X${BASH_REMATCH[1]}"
    mkdir -p /run/nnc-x11
    mount --bind /tmp/.X11-unix /run/nnc-x11
  fi
  mkdir -p /tmp/.X11-unix 2>/dev/null || true
  mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
  if [ -n "$display_socket" ]; then
    touch "/tmp/.X11-unix/$display_socket"
    mount --bind "/run/nnc-x11/$display_socket" "/tmp/.X11-unix/$display_socket"
  fi
  mkdir -p /run/nnc-lan
  LAN_STATE_ROOT=/run/nnc-lan
}

lan_init() {
  local tag=${1:-lan}
  [ -z "$LAN_DIR" ] || lan__die "lan_init: a LAN is already up ($LAN_ID)" || return 1
  command -v ip >/dev/null || lan__die "ip (iproute2) is not installed" || return 1
  LAN_ID="${tag:0:8}$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n')"
  LAN_DIR=$(mktemp -d "${LAN_STATE_ROOT:-${TMPDIR:-/tmp}}/nnc-$LAN_ID.XXXXXX")
  trap 'lan__on_exit' EXIT
  trap 'lan__on_signal 130' INT
  trap 'lan__on_signal 143' TERM
  trap 'lan__on_signal 129' HUP
  mkdir -p "$LAN_DIR/etc"
  mkdir -m 700 "$LAN_DIR/runtime"
  : >"$LAN_DIR/hostlist"
  : >"$LAN_DIR/pids"
  echo "$LAN_ID" >"$LAN_DIR/id"
  lan__write_etc
  local sw="$LAN_ID-sw"
  echo "$sw" >"$LAN_DIR/switch"
  ip netns add "$sw" || { lan__die "cannot create namespace $sw"; return 1; }
  echo "$sw" >>"$LAN_DIR/namespaces"
  ip -n "$sw" link set lo up
  ip -n "$sw" link add br0 type bridge stp_state 0 forward_delay 0
  ip -n "$sw" link set br0 up
  lan__log "LAN $LAN_ID in $LAN_DIR"
}

lan_attach() {
  local dir=$1
  [ -f "$dir/id" ] || lan__die "no LAN state in $dir" || return 1
  LAN_DIR=$dir
  LAN_ID=$(cat "$dir/id")
}

lan__write_etc() {
  local etc="$LAN_DIR/etc" name addr
  # Rewritten in place: running hosts see the bind-mounted file change, not a stale copy.
  {
    printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n'
    while read -r name addr; do printf '%s\t%s\n' "$addr" "$name"; done <"$LAN_DIR/hostlist"
  } >"$etc/hosts"
  printf '%s\n' 'passwd: files' 'group: files' 'shadow: files' 'hosts: files' 'networks: files' \
    'protocols: files' 'services: files' 'ethers: files' 'rpc: files' 'netgroup: files' \
    >"$etc/nsswitch.conf"
  : >"$etc/resolv.conf"
}

lan__require() { [ -n "$LAN_DIR" ] || lan__die "no LAN: call lan_init first"; }

lan_hosts() { lan__require || return 1; awk '{print $1}' "$LAN_DIR/hostlist"; }

lan_addr() {
  lan__require || return 1
  local a
  a=$(awk -v h="$1" '$1 == h {print $2}' "$LAN_DIR/hostlist")
  [ -n "$a" ] || lan__die "unknown host '$1'" || return 1
  echo "$a"
}

lan_ns() { lan_addr "$1" >/dev/null && echo "$LAN_ID-$1"; }

lan_up() {
  lan__require || return 1
  local name count ns sw addr port
  sw=$(cat "$LAN_DIR/switch")
  for name in "$@"; do
    [[ "$name" =~ ^[a-z][a-z0-9-]{0,30}$ ]] ||
      lan__die "host name '$name': use lower-case letters, digits and '-'" || return 1
    if awk -v h="$name" '$1 == h {found=1} END {exit !found}' "$LAN_DIR/hostlist"; then
      lan__die "host '$name' exists already"; return 1
    fi
    count=$(wc -l <"$LAN_DIR/hostlist")
    addr="$LAN_SUBNET.$(( LAN_FIRST_HOST + count ))"
    port="p$count"
    ns="$LAN_ID-$name"
    ip netns add "$ns" || { lan__die "cannot create namespace $ns"; return 1; }
    echo "$ns" >>"$LAN_DIR/namespaces"
    echo "$name $addr" >>"$LAN_DIR/hostlist"
    mkdir -m 700 "$LAN_DIR/runtime/$name"
    ip -n "$sw" link add "$port" type veth peer name eth0 netns "$ns"
    ip -n "$sw" link set "$port" master br0 up
    ip -n "$ns" link set lo up
    ip -n "$ns" addr add "$addr/24" broadcast "$LAN_SUBNET.255" dev eth0
    ip -n "$ns" link set eth0 up
    ip -n "$ns" route add default dev eth0
    # IPv6 stays off so the bridge carries only what the programs send.
    ip netns exec "$ns" sh -c 'echo 1 > /proc/sys/net/ipv6/conf/all/disable_ipv6' 2>/dev/null || true
    lan__log "host $name $addr in $ns"
  done
  lan__write_etc
  for name in "$@"; do lan__wait_link "$name" || return 1; done
}

lan__wait_link() {
  local ns deadline=$(( SECONDS + 10 ))
  ns=$(lan_ns "$1") || return 1
  until ip -n "$ns" link show eth0 2>/dev/null | grep -q 'LOWER_UP'; do
    [ "$SECONDS" -lt "$deadline" ] || lan__die "link of $1 did not come up" || return 1
    sleep 0.05
  done
}

lan__command() {
  # Builds the command line that runs "$@" as host $1: its network namespace, its own UTS and
  # mount namespaces with the LAN's hosts, nsswitch.conf and resolv.conf bound over /etc, and
  # its runtime directory.
  local host=$1 ns
  shift
  ns=$(lan_ns "$host") || return 1
  # shellcheck disable=SC2016 # expanded by the inner shell
  LAN__CMD=(ip netns exec "$ns" unshare --mount --uts --propagation private -- sh -c '
    etc=$1 host=$2 XDG_RUNTIME_DIR=$3; shift 3
    export XDG_RUNTIME_DIR
    mount --bind "$etc/hosts" /etc/hosts &&
    mount --bind "$etc/nsswitch.conf" /etc/nsswitch.conf &&
    { [ ! -e /etc/resolv.conf ] || mount --bind "$etc/resolv.conf" /etc/resolv.conf; } &&
    { hostname "$host" 2>/dev/null || echo "$host" >/proc/sys/kernel/hostname; } ||
    { echo "lan: cannot set up host $host" >&2; exit 126; }
    exec "$@"' lan-host "$LAN_DIR/etc" "$host" "$LAN_DIR/runtime/$host" "$@")
}

lan_exec() {
  lan__require || return 1
  [ "$#" -ge 2 ] || lan__die "usage: lan_exec HOST CMD..." || return 1
  local LAN__CMD
  lan__command "$@" || return 1
  "${LAN__CMD[@]}"
}

lan_exec_bg() {
  lan__require || return 1
  [ "$#" -ge 2 ] || lan__die "usage: lan_exec_bg HOST CMD..." || return 1
  local LAN__CMD
  lan__command "$@" || return 1
  # ip netns exec and unshare exec in place, so $! is the program itself.
  "${LAN__CMD[@]}" &
  LAN_PID=$!
  LAN_PIDS+=("$LAN_PID")
  echo "$LAN_PID $1" >>"$LAN_DIR/pids"
  lan__log "started $LAN_PID on $1: ${*:2}"
}


# Running and not yet a zombie: kill -0 also succeeds for a child that has exited but is unreaped.
lan__running() { ps -o stat= -p "$1" 2>/dev/null | grep -qv Z; }

lan_stop() {
  local pid=$1 grace=${2:-5} deadline
  if lan__running "$pid"; then
    kill -TERM "$pid" 2>/dev/null || true
    deadline=$(( SECONDS + grace ))
    while lan__running "$pid" && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
}

lan_wait() {
  local pid=$1 timeout=${2:-30} deadline
  deadline=$(( SECONDS + timeout ))
  while lan__running "$pid"; do
    [ "$SECONDS" -lt "$deadline" ] || return 124
    sleep 0.05
  done
  wait "$pid"
}

lan_wait_for() {
  local file=$1 regex=$2 timeout=${3:-10} deadline
  deadline=$(( SECONDS + timeout ))
  until [ -f "$file" ] && grep -Eq -- "$regex" "$file"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# Sleeps without holding up the teardown trap (bash runs traps only after a foreground command).
lan_sleep() { sleep "$1" & wait "$!"; }

lan__port() {
  local n
  n=$(awk -v h="$1" '$1 == h {print NR - 1}' "$LAN_DIR/hostlist")
  [ -n "$n" ] || lan__die "unknown host '$1'" || return 1
  echo "p$n"
}

lan_link_down() { local p; p=$(lan__port "$1") && ip -n "$(cat "$LAN_DIR/switch")" link set "$p" down; }
lan_link_up() { local p; p=$(lan__port "$1") && ip -n "$(cat "$LAN_DIR/switch")" link set "$p" up; }

lan_xvfb_start() {
  local geometry=${1:-1280x1024x24} n first log
  command -v Xvfb >/dev/null || lan__die "Xvfb is not installed (apt-get install xvfb)" || return 1
  mkdir -p /tmp/.X11-unix
  first=$(( 90 + (RANDOM % 400) ))
  for (( n = first; n < first + 100; n++ )); do
    if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then continue; fi
    log="${LAN_DIR:-${TMPDIR:-/tmp}}/xvfb-$n.log"
    # -noreset: by default the server resets when its last client leaves, and a program started
    # right after another one ended would find no display for that moment.
    Xvfb ":$n" -noreset -nolisten tcp -nolisten local -screen 0 "$geometry" >"$log" 2>&1 &
    LAN_XVFB_PID=$!
    local deadline=$(( SECONDS + 10 ))
    while lan__running "$LAN_XVFB_PID" && [ ! -S "/tmp/.X11-unix/X$n" ] && [ "$SECONDS" -lt "$deadline" ]; do
      sleep 0.05
    done
    # The lock file names the server that owns the display; another one may have raced us.
    if lan__running "$LAN_XVFB_PID" && [ -S "/tmp/.X11-unix/X$n" ] &&
       [ "$(tr -d ' ' <"/tmp/.X$n-lock" 2>/dev/null)" = "$LAN_XVFB_PID" ]; then
      export DISPLAY=":$n"
      unset XAUTHORITY
      [ -z "$LAN_DIR" ] || echo "$LAN_XVFB_PID" >"$LAN_DIR/xvfb"
      lan__log "Xvfb $LAN_XVFB_PID on $DISPLAY"
      return 0
    fi
    lan_stop "$LAN_XVFB_PID" 2
    LAN_XVFB_PID=
  done
  lan__die "no free X display found"
}

lan_xvfb_stop() {
  [ -n "$LAN_XVFB_PID" ] || return 0
  lan_stop "$LAN_XVFB_PID" 5
  LAN_XVFB_PID=
  [ -z "$LAN_DIR" ] || rm -f "$LAN_DIR/xvfb"
  unset DISPLAY
}

lan_screenshot() {
  local file=$1
  [ -n "${DISPLAY:-}" ] || lan__die "lan_screenshot: no DISPLAY (call lan_xvfb_start)" || return 1
  import -display "$DISPLAY" -window root "$file"
}

lan_down() {
  [ -n "$LAN_DIR" ] && [ -d "$LAN_DIR" ] || return 0
  if declare -F lan_cleanup_hook >/dev/null; then lan_cleanup_hook || true; fi
  local pid rest ns
  while read -r pid rest; do
    [ -z "$pid" ] || lan_stop "$pid" 3
  done <"$LAN_DIR/pids"
  lan_xvfb_stop
  if [ -f "$LAN_DIR/xvfb" ]; then lan_stop "$(cat "$LAN_DIR/xvfb")" 3; fi
  if [ -f "$LAN_DIR/namespaces" ]; then
    # Whatever the programs forked is still in the namespaces: end it, then delete them.
    while read -r ns; do
      for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null || true; done
    done <"$LAN_DIR/namespaces"
    while read -r ns; do
      ip netns del "$ns" 2>/dev/null || true
    done <"$LAN_DIR/namespaces"
  fi
  rm -rf "$LAN_DIR"
  lan__log "LAN $LAN_ID down"
  LAN_DIR=
  LAN_PIDS=()
}

lan__on_exit() {
  local rc=$?
  trap - EXIT INT TERM HUP
  lan_down
  exit "$rc"
}

lan__on_signal() {
  # A second signal (Ctrl-C reaches the script from the terminal and through the namespace's
  # first process) must not cut the teardown short.
  trap '' INT TERM HUP
  trap - EXIT
  lan_down
  exit "$1"
}
