#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP to scripts/privnet, and to a script that runs inside a simulated LAN
# as scripts/demo and the end-to-end tests do (lan_enter), end the whole run: the command hears
# the signal, its status comes back, and nothing it started outlives it. A command that ignores
# the signal is killed once the grace has passed.
#   private_signals.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../../scripts/lib/lan.sh
source "$root/scripts/lib/lan.sh"
lan_enter "$@"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

# Whether a process whose command line holds $1 still runs anywhere this test can see.
left() { pgrep -f -- "$1" >/dev/null; }

# Starts "$@" in the background, waits for the file $work/ready, sends the signal $1 to it and
# waits at most $2 seconds for it to end; sets rc to its status.
run_signalled() {
  local signal=$1 limit=$2 pid deadline
  shift 2
  rm -f "$work/ready" "$work/heard"
  # As from a terminal: a job of this script would start with SIGINT ignored.
  env --default-signal=INT,QUIT "$@" &
  pid=$!
  deadline=$(( SECONDS + 20 ))
  until [ -f "$work/ready" ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.05; done
  [ -f "$work/ready" ] || fail "$*: never became ready"
  kill -s "$signal" "$pid"
  deadline=$(( SECONDS + limit ))
  while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$signal: still running after $limit s"
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rc=0
  wait "$pid" || rc=$?
}

# A command that hears the signal ends the way it chooses; privnet ends with its status.
number=3100
for signal in TERM INT HUP; do
  number=$(( number + 1 ))
  tag="sleep $number.$$"
  # shellcheck disable=SC2016 # expanded by the inner bash
  run_signalled "$signal" 10 "$root/scripts/privnet" bash -c '
    trap "echo \$1 >$0/heard; exit 7" "$1"
    ${2} & touch "$0/ready"; wait' "$work" "$signal" "$tag"
  [ "$rc" -eq 7 ] || fail "privnet $signal: status $rc, not the command's 7"
  [ "$(cat "$work/heard" 2>/dev/null)" = "$signal" ] || fail "privnet $signal: the command did not hear it"
  ! left "${tag#sleep }" || fail "privnet $signal: what the command started still runs"
  [ "$status" -ne 0 ] || echo "ok: privnet passes $signal on and leaves nothing behind"
done

# A command that ignores the signal is killed after the grace.
tag="sleep 3002.$$"
# shellcheck disable=SC2016 # expanded by the inner bash
PRIVATE_GRACE=2 run_signalled TERM 10 "$root/scripts/privnet" bash -c '
  trap "" TERM INT HUP; ${1} & touch "$0/ready"; wait' "$work" "$tag"
[ "$rc" -ne 0 ] || fail "privnet: a command that ignored TERM ended with status 0"
! left "${tag#sleep }" || fail "privnet: a command that ignored TERM left a process behind"
[ "$status" -ne 0 ] || echo "ok: privnet kills a command that ignores TERM after the grace"

# A script inside a simulated LAN, with a program on one of its hosts: the LAN's teardown runs.
cat >"$work/lan_script.sh" <<SCRIPT
set -euo pipefail
source "$root/scripts/lib/lan.sh"
lan_enter "\$@"
lan_cleanup_hook() { echo down >"$work/heard"; }
lan_init signals
lan_up desk
lan_exec_bg desk sleep "\$1"
touch "$work/ready"
lan_sleep infinity
SCRIPT
number=3200
for signal in TERM INT; do
  number=$(( number + 1 ))
  run_signalled "$signal" 15 bash "$work/lan_script.sh" "$number.$$"
  want=$(( 128 + $(kill -l "$signal") ))
  [ "$rc" -eq "$want" ] || fail "LAN script $signal: status $rc, not $want"
  [ "$(cat "$work/heard" 2>/dev/null)" = down ] || fail "LAN script $signal: the LAN was not taken down"
  ! left "sleep $number.$$" || fail "LAN script $signal: the host's program still runs"
  [ "$status" -ne 0 ] || echo "ok: a LAN script ends on $signal and takes its LAN down"
done
exit "$status"
