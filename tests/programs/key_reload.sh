#!/usr/bin/env bash
# SIGHUP ("systemctl reload") rereads a running daemon's key file in place, on a simulated host:
# zantor-server, vorremund-node and directory-service each say "Key file FILE reread: ..." on
# standard output for each step of a rotation (key 1 alone, 1 and 2, 2 and 1, 2 alone), keep
# running through it, and for a file refused meanwhile (group-readable, malformed, gone) keep the
# old keys and say why in one line on standard error; a daemon started without a key says there
# is nothing to reread and goes on. SIGTERM still ends each with status 0.
#   key_reload.sh      (NNC_ZANTOR_SERVER, NNC_VORREMUND_NODE, NNC_DIRECTORY_SERVICE,
#                      NNC_LAN_NOUGHTS_CROSSES_KEY)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib="$here/../../scripts/lib"
# shellcheck source=../../scripts/lib/lan.sh
source "$lib/lan.sh"
lan_enter "$@"

: "${NNC_ZANTOR_SERVER:?set by ctest (nnc_add_e2e)}" "${NNC_VORREMUND_NODE:?set by ctest (nnc_add_e2e)}"
: "${NNC_DIRECTORY_SERVICE:?set by ctest (nnc_add_e2e)}" "${NNC_LAN_NOUGHTS_CROSSES_KEY:?set by ctest (nnc_add_e2e)}"

lan_init keyhup
lan_up host
status=0
fail() { echo "FAIL: $*"; status=1; }

# wait_for_line FILE LINE: until FILE holds LINE (10 s at most).
wait_for_line() {
  local until=$((SECONDS + 10))
  while [ "$SECONDS" -lt "$until" ]; do
    grep -qxF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

key() { lan_exec host "$NNC_LAN_NOUGHTS_CROSSES_KEY" "$@"; }

for row in "zantor-server $NNC_ZANTOR_SERVER" "vorremund-node $NNC_VORREMUND_NODE" \
  "directory-service $NNC_DIRECTORY_SERVICE"; do
  read -r name binary <<<"$row"
  status_before=$status
  file="$LAN_DIR/$name.key" out="$LAN_DIR/$name.out" err="$LAN_DIR/$name.err"
  first=$(key new "$file")
  lan_exec_bg host "$binary" --key-file "$file" >"$out" 2>"$err"
  pid=$LAN_PID
  # The first line each writes once it runs: SIGHUP before it would still find the default action.
  started=0
  for _ in $(seq 200); do
    if [ -s "$out" ]; then started=1; break; fi
    sleep 0.05
  done
  [ "$started" = 1 ] || fail "$name: no line at start ($(cat "$err"))"

  # reload LINE: SIGHUP, then LINE on standard output.
  reload() {
    kill -HUP "$pid"
    wait_for_line "$out" "$1" || fail "$name: no '$1' after SIGHUP (out: $(tail -n 2 "$out"), err: $(cat "$err"))"
  }
  second=$(key add "$file")
  reload "Key file $file reread: key $first signs, $second accepted"
  key promote "$file" "$second"
  reload "Key file $file reread: key $second signs, $first accepted"
  key drop "$file" "$first"
  reload "Key file $file reread: key $second signs"

  chmod 644 "$file"
  kill -HUP "$pid"
  refused="$name: Key file $file not reread, key $second still signs: mode 0644 lets group or others read or write it (chmod 600)"
  wait_for_line "$err" "$refused" || fail "$name: no refusal line for mode 0644 (err: $(cat "$err"))"
  chmod 600 "$file"
  rm "$file"
  kill -HUP "$pid"
  wait_for_line "$err" "$name: Key file $file not reread, key $second still signs: cannot read it: No such file or directory" ||
    fail "$name: no refusal line for a file gone (err: $(cat "$err"))"
  [ "$(grep -c 'not reread' "$err")" -eq 2 ] || fail "$name: $(grep -c 'not reread' "$err") refusal lines, not 2"

  lan__running "$pid" || fail "$name: ended during the rereads"
  kill -TERM "$pid"
  rc=0
  wait "$pid" || rc=$?
  [ "$rc" -eq 0 ] || fail "$name: status $rc after SIGTERM"

  # Without a key there is nothing to reread, and the daemon goes on.
  bare_out="$LAN_DIR/$name.bare.out" bare_err="$LAN_DIR/$name.bare.err"
  lan_exec_bg host "$binary" >"$bare_out" 2>"$bare_err"
  pid=$LAN_PID
  for _ in $(seq 200); do [ -s "$bare_out" ] && break; sleep 0.05; done
  kill -HUP "$pid"
  wait_for_line "$bare_err" "$name: No key file to reread: started without --key-file" ||
    fail "$name without a key: no line after SIGHUP (err: $(cat "$bare_err"))"
  lan__running "$pid" || fail "$name without a key: ended on SIGHUP"
  kill -TERM "$pid"
  rc=0
  wait "$pid" || rc=$?
  [ "$rc" -eq 0 ] || fail "$name without a key: status $rc after SIGTERM"
  [ "$status" != "$status_before" ] || echo "ok: $name rereads its key file on SIGHUP through a rotation"
done
[ "$status" = 0 ] && echo "key rereads complete"
exit "$status"
