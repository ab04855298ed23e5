#!/usr/bin/env bash
# The daemons zantor-server and vorremund-node from a terminal, and the hand-over to them: each
# answers --help and --version, refuses --headless and wrong values with its own usage and
# status 2, and reports a start that fails (the port already taken) as one line in its own name
# and status 1; "Zantor --headless" and "Vorremund --headless" give the same line in the window
# program's name, a daemon started as the window program without --headless says it has none,
# and a launcher with no daemon beside it says it cannot start it (status 1) while --help and the
# window program's display check go on as before; without its window program it says so.
#   daemon_command_line.sh VERSION
#     (NNC_ZANTOR, NNC_VORREMUND: the launchers, NNC_ZANTOR_WINDOW, NNC_VORREMUND_WINDOW: the
#     window programs, NNC_ZANTOR_SERVER, NNC_VORREMUND_NODE: the daemons)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib="$here/../../scripts/lib"
# shellcheck source=../../scripts/lib/lan.sh
source "$lib/lan.sh"
lan_enter "$@"

: "${NNC_ZANTOR:?set by ctest (nnc_add_e2e)}" "${NNC_VORREMUND:?set by ctest (nnc_add_e2e)}"
: "${NNC_ZANTOR_SERVER:?set by ctest (nnc_add_e2e)}" "${NNC_VORREMUND_NODE:?set by ctest (nnc_add_e2e)}"
: "${NNC_ZANTOR_WINDOW:?set by ctest (nnc_add_e2e)}" "${NNC_VORREMUND_WINDOW:?set by ctest (nnc_add_e2e)}"
version=${1:?usage: daemon_command_line.sh VERSION}
lan_init daemon-cli
lan_up desk
out="$LAN_DIR/out" err="$LAN_DIR/err"
status=0
fail() { echo "FAIL: $*"; status=1; }

# run BINARY [ARGV0] -- ARGS...: runs it on the host without a display, as ARGV0 when given; sets
# rc and leaves its output in $out and $err.
run() {
  local binary=$1 name=
  shift
  if [ "$1" != -- ]; then name=$1; shift; fi
  shift
  rc=0
  if [ -n "$name" ]; then
    # shellcheck disable=SC2016 # expanded by the inner bash
    lan_exec desk env -u DISPLAY bash -c 'exec -a "$0" "$@"' "$name" "$binary" "$@" >"$out" 2>"$err" </dev/null || rc=$?
  else
    lan_exec desk env -u DISPLAY "$binary" "$@" >"$out" 2>"$err" </dev/null || rc=$?
  fi
}

# expect_usage_error NAME FIRST_LINE BINARY [ARGV0] -- ARGS...
expect_usage_error() {
  local name=$1 first_line=$2
  shift 2
  run "$@"
  [ "$rc" -eq 2 ] || fail "$name ${*: -1}: status $rc, not 2"
  [ ! -s "$out" ] || fail "$name: wrote to standard output"
  [ "$(sed -n 1p "$err")" = "$name: $first_line" ] || fail "$name: first line '$(sed -n 1p "$err")', not '$name: $first_line'"
  sed -n 2p "$err" | grep -q "^usage: $name" || fail "$name: no usage on standard error"
}

# --- Each daemon as itself ------------------------------------------------------------------------
for row in "zantor-server NNC_ZANTOR_SERVER --port N" "vorremund-node NNC_VORREMUND_NODE --on-state COMMAND"; do
  read -r daemon variable option value_name <<<"$row"
  status_before=$status
  binary=${!variable}
  run "$binary" -- --help
  [ "$rc" -eq 0 ] || fail "$daemon --help: status $rc"
  # Its first option leads the line (vorremund-node has --on-state-timeout after it).
  case "$(sed -n 1p "$out")" in
    "usage: $daemon [$option $value_name]"*) ;;
    *) fail "$daemon --help: '$(sed -n 1p "$out")'" ;;
  esac
  grep -q "man $daemon" "$out" || fail "$daemon --help: does not name its manual page"
  grep -q "ports\?:" "$out" || fail "$daemon --help: names no ports"
  ! grep -q -- '^  --headless ' "$out" || fail "$daemon --help: lists --headless among its options"
  run "$binary" -- --version
  if [ "$rc" -ne 0 ] || [ "$(cat "$out")" != "$daemon $version" ]; then fail "$daemon --version: status $rc, '$(cat "$out")'"; fi
  expect_usage_error "$daemon" "unknown option '--headless'" "$binary" -- --headless
  expect_usage_error "$daemon" "unknown option 'stray'" "$binary" -- stray
  expect_usage_error "$daemon" "$option needs a value" "$binary" -- "$option"
  # Started as the window program, it reads that program's command line, which has a window.
  case $daemon in zantor-server) window=Zantor ;; *) window=Vorremund ;; esac
  expect_usage_error "$window" "$daemon has no window: give --headless" "$binary" "$window" --
  [ "$status" != "$status_before" ] || echo "ok: $daemon --help, --version and wrong command lines"
done
expect_usage_error zantor-server "--port needs a number from 1 to 65535, not '0'" "$NNC_ZANTOR_SERVER" -- --port 0
expect_usage_error vorremund-node "--on-state needs a program, not ''" "$NNC_VORREMUND_NODE" -- --on-state ''

# --- A start that fails: the same line, in the name it was started by ----------------------------
# Each table row: the daemon, the window program, the arguments of each, the first one's first
# line on standard output once it runs.
taken_port=8123
for row in "NNC_ZANTOR_SERVER|NNC_ZANTOR|--port $taken_port|--headless --port $taken_port|Registered with Directory Service" \
  "NNC_VORREMUND_NODE|NNC_VORREMUND||--headless|^state: Slave$"; do
  IFS='|' read -r daemon_variable window_variable daemon_args window_args first_line <<<"$row"
  daemon=$(basename "${!daemon_variable}") window=$(basename "${!window_variable}")
  read -ra daemon_argv <<<"$daemon_args"
  read -ra window_argv <<<"$window_args"
  lan_exec_bg desk env -u DISPLAY "${!daemon_variable}" "${daemon_argv[@]}" >"$LAN_DIR/first.log" 2>&1
  first=$LAN_PID
  lan_wait_for "$LAN_DIR/first.log" "$first_line" 10 || { fail "$daemon did not start: $(cat "$LAN_DIR/first.log")"; lan_stop "$first" 1; continue; }
  run "${!daemon_variable}" -- "${daemon_argv[@]}"
  own_rc=$rc own_error=$(cat "$err")
  run "${!window_variable}" -- "${window_argv[@]}"
  window_error=$(cat "$err")
  if [ "$own_rc" -ne 1 ] || [ "$(wc -l <<<"$own_error")" -ne 1 ] || [ "${own_error#"$daemon: "}" = "$own_error" ]; then
    fail "$daemon beside a running one: status $own_rc, '$own_error'"
  fi
  [ "$rc" -eq 1 ] || fail "$window $window_args beside a running $daemon: status $rc, not 1"
  if [ "${window_error#"$window: "}" = "${own_error#"$daemon: "}" ] && [ "$window_error" != "$own_error" ]; then
    echo "ok: $daemon and $window $window_args report '${own_error#"$daemon: "}' each in its own name, status 1"
  else
    fail "$window $window_args: '$window_error', $daemon: '$own_error'"
  fi
  kill -TERM "$first"
  rc=0
  lan_wait "$first" 5 >/dev/null || rc=$?
  [ "$rc" -eq 0 ] || fail "$daemon ended with status $rc on SIGTERM"
done

# --- A launcher without its daemon, or without its window program -------------------------------
# The install's layout without the daemon: bin/PROGRAM and lib/lan-noughts-crosses/PROGRAM.
for row in "Zantor NNC_ZANTOR NNC_ZANTOR_WINDOW zantor-server" "Vorremund NNC_VORREMUND NNC_VORREMUND_WINDOW vorremund-node"; do
  read -r program launcher window daemon <<<"$row"
  alone="$LAN_DIR/alone-$program"
  mkdir -p "$alone/bin" "$alone/lib/lan-noughts-crosses"
  cp "${!launcher}" "$alone/bin/$program"
  cp "${!window}" "$alone/lib/lan-noughts-crosses/$program"
  run "$alone/bin/$program" -- --headless
  [ "$rc" -eq 1 ] || fail "$program without $daemon --headless: status $rc, not 1"
  [ "$(cat "$err")" = "$program: cannot start $alone/bin/$daemon: No such file or directory" ] ||
    fail "$program without $daemon --headless: '$(cat "$err")'"
  run "$alone/bin/$program" -- --help
  if [ "$rc" -ne 0 ] || ! grep -q "^usage: $program" "$out"; then fail "$program without $daemon --help: status $rc"; fi
  # The window program is started, and it finds no display.
  run "$alone/bin/$program" --
  if [ "$rc" -ne 1 ] || ! grep -q "^$program: .*DISPLAY" "$err"; then
    fail "$program without a display: status $rc, '$(cat "$err")'"
  fi
  rm "$alone/lib/lan-noughts-crosses/$program"
  run "$alone/bin/$program" --
  if [ "$rc" -ne 1 ] ||
    [ "$(cat "$err")" != "$program: cannot start $alone/lib/lan-noughts-crosses/$program: No such file or directory" ]; then
    fail "$program without its window program: status $rc, '$(cat "$err")'"
  fi
  echo "ok: $program without $daemon: --headless says so with status 1, --help and the window's display check as before; without its window program it says so"
done
[ "$status" -eq 0 ] && echo "ok: the daemons' command lines and the hand-over"
exit "$status"
