#!/usr/bin/env bash
# A hostile Directory Service and game server against the real Quillet under Xvfb:
#  - an answer that points at a port where nothing listens: the "Connect failed" box, the
#    process lives on, and "Done" ends it;
#  - a server that sends random records and bytes and then closes: the client must not crash;
#    it ends through its way out, with status 0;
#  - a server that closes in the middle of a record: the same.
#   quillet_hostile.sh      (NNC_QUILLET, NNC_HOSTILE_PEER: the binaries)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
quillet=${NNC_QUILLET:?set by ctest (nnc_add_e2e)}
peer=${NNC_HOSTILE_PEER:?set by ctest (nnc_add_e2e)}
# shellcheck source=../../scripts/lib/lan.sh
source "$root/scripts/lib/lan.sh"
lan_enter "$@"
# shellcheck source=../../scripts/lib/gui.sh
source "$root/scripts/lib/gui.sh"
lan_need Xvfb xdotool
main_title="Noughts and Crosses'   CLIENT"
box_title="^CNoughtsCrossesCLIENT\$"
size="205 244"
done_button="114 227 71 13"
port=8000

lan_init qhostile
lan_up client fake
lan_xvfb_start 1280x1024x24
logs=$LAN_DIR/logs
mkdir -p "$logs"
fake_address=$(lan_addr fake)
failures=0
fail() { echo "FAIL: $*"; failures=$(( failures + 1 )); }

start_directory() {
  lan_exec_bg fake "$peer" directory "$fake_address" "$port" 60 >"$logs/directory-$1.log" 2>&1
  directory_pid=$LAN_PID
}

start_client() {
  lan_exec_bg client "$quillet" >"$logs/quillet-$1.log" 2>&1
  client_pid=$LAN_PID
  client_window=$(gui_window "$client_pid" "$main_title" 20) || { fail "$1: no window"; return 1; }
}

# Waits for the client to end by itself, closing any box it shows meanwhile; its exit status.
wait_end() {
  local deadline=$(( SECONDS + ${1:-30} )) box
  while lan__running "$client_pid"; do
    [ "$SECONDS" -lt "$deadline" ] || { lan_stop "$client_pid"; return 124; }
    box=$(xdotool search --all --onlyvisible --pid "$client_pid" --name "^(Game Over|CNoughtsCrossesCLIENT)\$" 2>/dev/null | head -n 1 || true)
    [ -z "$box" ] || gui_key "$box" Return
    sleep 0.3
  done
  lan_wait "$client_pid" 5
}

echo "== answer to a port where nothing listens"
start_directory dead
if start_client dead; then
  if box=$(gui_window "$client_pid" "$box_title" 30); then
    gui_key "$box" Return
    gui_window_gone "$client_pid" "$box_title" 10 || fail "the box did not close"
    sleep 1
    lan__running "$client_pid" || fail "Quillet ended after the connect failure"
    # shellcheck disable=SC2086
    gui_click "$client_window" $size $done_button
    rc=0; wait_end 15 || rc=$?
    [ "$rc" -eq 0 ] || fail "Done did not end Quillet cleanly (status $rc)"
  else
    fail "no Connect failed box"; lan_stop "$client_pid"
  fi
fi
lan_stop "$directory_pid"

for mode in garbage mid-record; do
  echo "== server: $mode"
  lan_exec_bg fake "$peer" fake-server "$port" "$mode" 60 >"$logs/server-$mode.log" 2>&1
  server_pid=$LAN_PID
  lan_wait_for "$logs/server-$mode.log" "listening" 10 || fail "$mode: fake server not up"
  start_directory "$mode"
  if start_client "$mode"; then
    rc=0; wait_end 40 || rc=$?
    [ "$rc" -eq 0 ] || { fail "$mode: Quillet ended with status $rc"; cat "$logs/quillet-$mode.log"; }
    cat "$logs/server-$mode.log"
  fi
  lan_stop "$directory_pid"
  lan_stop "$server_pid"
done

echo "== $failures failures"
[ "$failures" -eq 0 ]
