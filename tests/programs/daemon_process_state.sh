#!/usr/bin/env bash
# Zantor and Vorremund without a window trust no process state they inherit, on simulated hosts:
#   - standard output whose reader is gone (`| head -n 1`): two clients connect, the server
#     shuts down the one it accepted as SIGTERM would (the other, still in the listen backlog,
#     is reset when the listening socket closes) and ends with status 1 and one line on
#     standard error,
#     whether SIGPIPE came as default (not killed by it: no 141) or ignored (as systemd starts
#     it: no status 0 after the lost lines); Vorremund likewise;
#   - descriptors 0, 1 and 2 closed at the start: each is /dev/null, not a socket or the
#     signalfd, and SIGTERM still ends the server with status 0;
#   - SIGCHLD inherited as ignored: the on-state command's end is still reported.
#   daemon_process_state.sh      (NNC_ZANTOR, NNC_VORREMUND: the programs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib="$here/../../scripts/lib"
# shellcheck source=../../scripts/lib/lan.sh
source "$lib/lan.sh"
lan_enter "$@"
lan_need python3 ss

: "${NNC_ZANTOR:?set by ctest (nnc_add_e2e)}" "${NNC_VORREMUND:?set by ctest (nnc_add_e2e)}"
lan_init daemon
lan_up server
address=$(lan_addr server)
port=8000
status=0
fail() { echo "FAIL: $*"; status=1; }

wait_for_listener() {
  local until=$((SECONDS + 10))
  while [ "$SECONDS" -lt "$until" ]; do
    grep -qxF "$address:$port" <<<"$(ip netns exec "$(lan_ns server)" ss -Hltn | awk '{print $4}')" && return 0
    sleep 0.1
  done
  return 1
}

# A client that connects and reports whether the server closed the connection: prints "closed".
client() {
  lan_exec server python3 -c '
import socket, sys
s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=10)
try:
    while s.recv(4096):
        pass
    print("closed")
except OSError as error:
    print("error", error)' "$address" "$port"
}

# --- A gone reader, with SIGPIPE as default and as ignored ----------------------------------------
for pipe_signal in default ignored; do
  err="$LAN_DIR/zantor-$pipe_signal.err" clients="$LAN_DIR/clients-$pipe_signal"
  # The parent sets the disposition the server inherits, then the server's output goes to head.
  # shellcheck disable=SC2016 # expanded by the inner shell
  lan_exec_bg server bash -c '
    if [ "$1" = ignored ]; then trap "" PIPE; fi
    shift
    "$@" 2>"'"$err"'" | head -n 1 >/dev/null
    echo "${PIPESTATUS[0]}" >"'"$LAN_DIR/zantor-$pipe_signal.status"'"' _ "$pipe_signal" "$NNC_ZANTOR" --headless
  runner=$LAN_PID
  wait_for_listener || fail "Zantor ($pipe_signal SIGPIPE) does not listen on $address:$port"
  # head has ended after the first line; the two connections' lines cannot be written.
  { client >"$clients.1" & client >"$clients.2" & wait; } || true
  lan_wait "$runner" 15 >/dev/null || true
  exit_status=$(cat "$LAN_DIR/zantor-$pipe_signal.status" 2>/dev/null || echo none)
  if [ "$exit_status" = 1 ] && [ "$(wc -l <"$err")" -eq 1 ] &&
    grep -qx 'Zantor: cannot write an event line: EPIPE (Broken pipe)' "$err" &&
    grep -qx closed "$clients.1" "$clients.2" &&
    ! grep -qvxE 'closed|error \[Errno 104\] Connection reset by peer' "$clients.1" "$clients.2"; then
    echo "ok: SIGPIPE $pipe_signal, reader gone: both clients shut down, status 1, '$(cat "$err")'"
  else
    fail "SIGPIPE $pipe_signal, reader gone: status $exit_status, stderr '$(cat "$err")', clients '$(cat "$clients.1" "$clients.2" | tr '\n' ' ')'"
  fi
done

# --- Vorremund with a gone reader ------------------------------------------------------------------
rc=0
# shellcheck disable=SC2016 # expanded by the inner shell
lan_exec server bash -c '"$@" 2>"'"$LAN_DIR/vorremund.err"'" | true; exit "${PIPESTATUS[0]}"' _ "$NNC_VORREMUND" --headless || rc=$?
if [ "$rc" = 1 ] && grep -qx 'Vorremund: cannot write an event line: EPIPE (Broken pipe)' "$LAN_DIR/vorremund.err"; then
  echo "ok: Vorremund with its reader gone ends with status 1 and says why"
else
  fail "Vorremund with its reader gone: status $rc, '$(cat "$LAN_DIR/vorremund.err")'"
fi

# --- Closed standard descriptors -------------------------------------------------------------------
lan_exec_bg server "$NNC_ZANTOR" --headless <&- >&- 2>&-
zantor=$LAN_PID
wait_for_listener || fail "Zantor with 0-2 closed does not listen"
# The program's own process: the one lan_exec_bg started may be a wrapper of it, and the
# launcher has replaced itself with the daemon.
pid=$(pgrep -n -x zantor-server || true)
for fd in 0 1 2; do
  target=$(readlink "/proc/$pid/fd/$fd" 2>/dev/null || echo closed)
  [ "$target" = /dev/null ] || fail "Zantor started with 0-2 closed has fd $fd on '$target'"
done
lan_stop "$zantor"
rc=0
lan_wait "$zantor" 10 || rc=$?
[ "$rc" = 0 ] || fail "Zantor with 0-2 closed ended with status $rc after SIGTERM"
[ "$status" = 0 ] && echo "ok: descriptors 0-2 closed at the start are /dev/null; SIGTERM ends it with status 0"

# --- SIGCHLD ignored by the parent -----------------------------------------------------------------
hook="$LAN_DIR/hook"
# shellcheck disable=SC2016 # the hook's own $1
printf '#!/bin/sh\necho "ran $1" >>%s\n' "$LAN_DIR/hook.log" >"$hook"
chmod 755 "$hook"
lan_exec_bg server python3 -c '
import os, signal, sys
signal.signal(signal.SIGCHLD, signal.SIG_IGN)
os.execv(sys.argv[1], sys.argv[1:])' "$NNC_VORREMUND" --headless --on-state "$hook" >"$LAN_DIR/vorremund.out" 2>&1
node=$LAN_PID
if lan_wait_for "$LAN_DIR/vorremund.out" '^on-state Slave: exit status 0$' 10; then
  echo "ok: with SIGCHLD ignored by its parent, the node still reports its command's end"
else
  fail "with SIGCHLD ignored by the parent no end was reported: $(cat "$LAN_DIR/vorremund.out")"
fi
lan_stop "$node"
exit "$status"
