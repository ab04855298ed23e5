#!/usr/bin/env bash
# The four window programs from a terminal: --help and --version answer with status 0 without
# any display, a wrong command line gives the usage on standard error and status 2, and a start
# with no display that can be reached ends with one line naming the program and DISPLAY and
# status 1, not with the toolkit's abort. Zantor and Vorremund also take their headless options
# only after --headless. Qt's own options go to Qt in window mode: "-platform offscreen" needs no
# display, -display names the display to check, and neither is taken with --headless.
#   command_line.sh VERSION      (NNC_ZANTOR, NNC_QUILLET, NNC_VORREMUND, NNC_KESTRUNE,
#                                NNC_DIRECTORY_SERVICE, NNC_GAME_TRACE: the programs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib="$here/../../scripts/lib"
# shellcheck source=../../scripts/lib/lan.sh
source "$lib/lan.sh"
lan_enter "$@"

: "${NNC_ZANTOR:?set by ctest (nnc_add_e2e)}" "${NNC_QUILLET:?set by ctest (nnc_add_e2e)}" "${NNC_VORREMUND:?set by ctest (nnc_add_e2e)}" "${NNC_KESTRUNE:?set by ctest (nnc_add_e2e)}"
: "${NNC_DIRECTORY_SERVICE:?set by ctest (nnc_add_e2e)}" "${NNC_GAME_TRACE:?set by ctest (nnc_add_e2e)}"
version=${1:?usage: command_line.sh VERSION}
lan_init cli
lan_up desk
out="$LAN_DIR/out" err="$LAN_DIR/err"
# A display number with no server behind it: no socket file here, and the private network has
# no abstract sockets.
absent_display=:4711

status=0
fail() { echo "FAIL: $*"; status=1; }

# run PROGRAM [env VAR=VALUE...] -- ARGS...: runs it on the host with no display and no
# platform chosen; sets rc, and leaves its output in $out and $err.
run() {
  local binary="NNC_${1^^}" settings=()
  shift
  while [ "$1" != -- ]; do settings+=("$1"); shift; done
  shift
  rc=0
  lan_exec desk env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "${settings[@]}" "${!binary}" "$@" \
    >"$out" 2>"$err" </dev/null || rc=$?
}

expect_usage_error() {
  local program=$1 first_line=$2
  shift 2
  run "$program" -- "$@"
  [ "$rc" -eq 2 ] || fail "$program $*: status $rc, not 2"
  [ ! -s "$out" ] || fail "$program $*: wrote to standard output"
  [ "$(sed -n 1p "$err")" = "$program: $first_line" ] || fail "$program $*: first line '$(sed -n 1p "$err")'"
  sed -n 2p "$err" | grep -q "^usage: $program" || fail "$program $*: no usage on standard error"
}

for program in Zantor Quillet Vorremund Kestrune; do
  for help in --help -h; do
    run "$program" -- "$help"
    [ "$rc" -eq 0 ] || fail "$program $help: status $rc"
    [ ! -s "$err" ] || fail "$program $help: wrote to standard error: $(cat "$err")"
    sed -n 1p "$out" | grep -q "^usage: $program" || fail "$program $help: no usage line"
    grep -q "man $program" "$out" || fail "$program $help: does not name its manual page"
    grep -q "ports\?:" "$out" || fail "$program $help: names no ports"
  done
  # --help wins wherever it stands, even after a wrong option.
  run "$program" -- --bogus --help
  if [ "$rc" -ne 0 ] || ! grep -q "^usage: $program" "$out"; then fail "$program --bogus --help: status $rc"; fi

  run "$program" -- --version
  [ "$rc" -eq 0 ] || fail "$program --version: status $rc"
  [ "$(cat "$out")" = "$program $version" ] || fail "$program --version: '$(cat "$out")', not '$program $version'"
  [ ! -s "$err" ] || fail "$program --version: wrote to standard error"

  expect_usage_error "$program" "unknown option '--bogus'" --bogus
  expect_usage_error "$program" "unknown option 'stray'" stray

  for display in unset "$absent_display"; do
    if [ "$display" = unset ]; then run "$program" --; else run "$program" "DISPLAY=$display" --; fi
    [ "$rc" -eq 1 ] || fail "$program with DISPLAY $display: status $rc, not 1"
    [ "$(wc -l <"$err")" -eq 1 ] || fail "$program with DISPLAY $display: not one line: $(cat "$err")"
    grep -q "^$program: .*DISPLAY" "$err" || fail "$program with DISPLAY $display: '$(cat "$err")'"
    [ "$display" = unset ] || grep -qF "'$display'" "$err" || fail "$program: does not name the display"
    [ ! -s "$out" ] || fail "$program with DISPLAY $display: wrote to standard output"
  done
  echo "ok: $program --help, -h, --version, wrong options, no display"
done

# Options that belong to the headless programs.
for program in Quillet Kestrune; do
  expect_usage_error "$program" "unknown option '--headless'" --headless
done
run Zantor -- --help
grep -q -- '--headless \[--port N\]' "$out" || fail "Zantor --help: no headless options"
# Whatever --port says, the REGISTER datagram names 8000: the usage says so beside the option.
grep -q -- '--port N .*REGISTER names 8000' "$out" || fail "Zantor --help: --port does not say the REGISTER names 8000"
run Vorremund -- --help
grep -q -- '--headless \[--on-state COMMAND\]' "$out" || fail "Vorremund --help: no headless options"
expect_usage_error Zantor "--port needs --headless" --port 8001
expect_usage_error Zantor "--port needs a value" --headless --port
expect_usage_error Zantor "--port given twice" --headless --port 8001 --port 8002
expect_usage_error Zantor "--port needs a number from 1 to 65535, not '0'" --headless --port 0
expect_usage_error Zantor "--port needs a number from 1 to 65535, not '80x'" --headless --port 80x
# A number is decimal digits only: a minus zero or a sign is refused though its value is in range.
expect_usage_error Zantor "--port needs a number from 1 to 65535, not '-0'" --headless --port -0
expect_usage_error Zantor "--port needs a number from 1 to 65535, not '+5'" --headless --port +5
expect_usage_error Zantor "unknown option '--on-state'" --headless --on-state true
expect_usage_error Vorremund "--on-state needs --headless" --on-state true
expect_usage_error Vorremund "--on-state needs a value" --headless --on-state
expect_usage_error Vorremund "unknown option '--port'" --headless --port 8005
expect_usage_error Vorremund "--on-state-timeout needs a number from 0 to 86400, not '-1'" --headless --on-state-timeout -1
[ "$status" -eq 0 ] && echo "ok: headless options are refused where they do not belong"

# Qt's options, a row per kind: with a value, in the "=" form, a flag, an X11 one. Without a
# display each start still ends on the display check (status 1), never as a wrong option (2).
for arguments in "-style Fusion" "-stylesheet=none.qss" "-reverse" "-nograb" "-qwindowtitle Board -session s1"; do
  # shellcheck disable=SC2086 # the words are the options
  run Quillet -- $arguments
  if [ "$rc" -ne 1 ] || ! grep -q "^Quillet: .*DISPLAY" "$err"; then fail "Quillet $arguments: status $rc, '$(cat "$err")'"; fi
done
run Zantor -- -display "$absent_display"
if [ "$rc" -ne 1 ] || [ "$(cat "$err")" != "Zantor: cannot connect to display '$absent_display' (-display)" ]; then
  fail "Zantor -display $absent_display: status $rc, '$(cat "$err")'"
fi
# -platform offscreen: no display needed, the window runs until it is stopped.
rc=0
lan_exec desk env -u DISPLAY -u QT_QPA_PLATFORM timeout -s TERM 3 "$NNC_KESTRUNE" -platform offscreen \
  >"$out" 2>"$err" </dev/null || rc=$?
[ "$rc" -eq 124 ] || fail "Kestrune -platform offscreen: status $rc (not running after 3 s): $(cat "$err")"
expect_usage_error Quillet "-platform needs a value" -platform
expect_usage_error Quillet "unknown option '-platform=offscreen'" -platform=offscreen
expect_usage_error Vorremund "-style is a window option, not for --headless" --headless -style Fusion
[ "$status" -eq 0 ] && echo "ok: Qt's own options pass in window mode, -platform and -display count for the display check"

# The stand-in reads its command line by the same rules and calls itself by its own name, not by
# the path it was started from.
directory() {
  rc=0
  lan_exec desk "$NNC_DIRECTORY_SERVICE" "$@" >"$out" 2>"$err" </dev/null || rc=$?
}
for words in "--help" "--bogus --help" "--port --help"; do
  # shellcheck disable=SC2086 # the words are the arguments
  directory $words
  [ "$rc" -eq 0 ] || fail "directory-service $words: status $rc"
  sed -n 1p "$out" | grep -q "^usage: directory-service " || fail "directory-service $words: '$(sed -n 1p "$out")'"
done
directory --bogus --version
if [ "$rc" -ne 0 ] || [ "$(cat "$out")" != "directory-service $version" ]; then
  fail "directory-service --bogus --version: status $rc, '$(cat "$out")'"
fi
for words in "--bogus" "--port" "--port -0" "--port +5" "--expiry -0" "--bind 10.9.-0.1" "--port 1 --port 2"; do
  # shellcheck disable=SC2086 # the words are the arguments
  directory $words
  [ "$rc" -eq 2 ] || fail "directory-service $words: status $rc, not 2"
  sed -n 1p "$err" | grep -q "^directory-service: " || fail "directory-service $words: '$(sed -n 1p "$err")'"
  sed -n 2p "$err" | grep -q "^usage: directory-service " || fail "directory-service $words: no usage"
done
[ "$status" -eq 0 ] && echo "ok: directory-service --help, --version and wrong options"

# game-trace reads its port by the same rule.
for port in -0 +5 0 65536 80x; do
  rc=0
  lan_exec desk "$NNC_GAME_TRACE" /dev/null "$port" >"$out" 2>"$err" </dev/null || rc=$?
  [ "$rc" -eq 2 ] || fail "game-trace CAPTURE $port: status $rc, not 2"
  grep -q "^usage: game-trace" "$err" || fail "game-trace CAPTURE $port: no usage"
done
[ "$status" -eq 0 ] && echo "ok: game-trace refuses a port that is not 1 to 65535 in decimal digits"
exit "$status"
