#!/usr/bin/env bash
# Every program that speaks a datagram, from a terminal, with a key file it must refuse: one that
# is not there, one that group or others may read, one that is malformed; each stops at start with
# one line "PROGRAM: FILE: cause" on standard error, nothing on standard output, and status 1,
# before it opens a socket or a window (no display is needed to see it). A rollout switch without
# a key is a wrong command line (status 2 with the usage). The window programs refuse the user's
# own key file ($XDG_CONFIG_HOME/lan-noughts-crosses/key, else ~/.config/...) the same way; the
# daemons never read it. The key command makes a file the programs take.
#   key_command_line.sh      (NNC_ZANTOR, NNC_QUILLET, NNC_VORREMUND, NNC_ZANTOR_SERVER,
#                            NNC_VORREMUND_NODE, NNC_DIRECTORY_SERVICE, NNC_LAN_NOUGHTS_CROSSES_KEY)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib="$here/../../scripts/lib"
# shellcheck source=../../scripts/lib/lan.sh
source "$lib/lan.sh"
lan_enter "$@"

: "${NNC_ZANTOR:?set by ctest (nnc_add_e2e)}" "${NNC_QUILLET:?set by ctest (nnc_add_e2e)}"
: "${NNC_VORREMUND:?set by ctest (nnc_add_e2e)}" "${NNC_ZANTOR_SERVER:?set by ctest (nnc_add_e2e)}"
: "${NNC_VORREMUND_NODE:?set by ctest (nnc_add_e2e)}" "${NNC_DIRECTORY_SERVICE:?set by ctest (nnc_add_e2e)}"
: "${NNC_LAN_NOUGHTS_CROSSES_KEY:?set by ctest (nnc_add_e2e)}"

lan_init keycli
lan_up desk
out="$LAN_DIR/out" err="$LAN_DIR/err"
keys="$LAN_DIR/keys"
mkdir -p "$keys/home/.config/lan-noughts-crosses" "$keys/xdg/lan-noughts-crosses"
chmod 700 "$keys"

status=0
fail() { echo "FAIL: $*"; status=1; }

# run BINARY [VAR=VALUE...] -- ARGS...: on the host, without a display; sets rc, leaves the
# output in $out and $err.
run() {
  local binary=$1 settings=()
  shift
  while [ "$1" != -- ]; do settings+=("$1"); shift; done
  shift
  rc=0
  lan_exec desk env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME HOME="$keys/nohome" \
    "${settings[@]}" "$binary" "$@" >"$out" 2>"$err" </dev/null || rc=$?
}

# expect_refusal NAME LINE BINARY [VAR=VALUE...] -- ARGS...
expect_refusal() {
  local name=$1 line=$2
  shift 2
  run "$@"
  [ "$rc" -eq 1 ] || fail "$name: status $rc, not 1 ($(head -c 200 "$err"))"
  [ ! -s "$out" ] || fail "$name: wrote to standard output: $(head -c 200 "$out")"
  [ "$(wc -l <"$err")" -eq 1 ] || fail "$name: $(wc -l <"$err") lines on standard error, not one"
  [ "$(cat "$err")" = "$line" ] || fail "$name: '$(cat "$err")', not '$line'"
}

# The key command makes a file of mode 0600 that names its key by the id it printed.
good="$keys/good.key"
run "$NNC_LAN_NOUGHTS_CROSSES_KEY" -- new "$good"
id=$(cat "$out")
if [ "$rc" -ne 0 ] || ! [[ $id =~ ^[0-9a-f]{4}$ ]]; then fail "lan-noughts-crosses-key new: status $rc, '$id'"; fi
[ "$(stat -c %a "$good")" = 600 ] || fail "lan-noughts-crosses-key new: mode $(stat -c %a "$good")"
grep -q "^key $id [0-9a-f]\{64\}\$" "$good" || fail "lan-noughts-crosses-key new: the file does not hold key $id"
run "$NNC_LAN_NOUGHTS_CROSSES_KEY" -- new "$good"
[ "$rc" -eq 1 ] || fail "lan-noughts-crosses-key new over a file: status $rc"

open="$keys/open.key"
cp "$good" "$open"
chmod 644 "$open"
bad="$keys/bad.key"
printf 'key 0000 %064d\n' 0 >"$bad"
chmod 600 "$bad"
missing="$keys/missing.key"
declare -A causes=(
  [missing]="$missing: cannot read it: No such file or directory"
  [open]="$open: mode 0644 lets group or others read or write it (chmod 600)"
  [bad]="$bad: line 1: the key id 0000 does not match its key"
)

# NAME BINARY ARGS-BEFORE-THE-KEY (the launchers hand --headless to the daemons)
programs=(
  "Zantor $NNC_ZANTOR"
  "Zantor $NNC_ZANTOR --headless"
  "Quillet $NNC_QUILLET"
  "Vorremund $NNC_VORREMUND"
  "Vorremund $NNC_VORREMUND --headless"
  "zantor-server $NNC_ZANTOR_SERVER"
  "vorremund-node $NNC_VORREMUND_NODE"
  "directory-service $NNC_DIRECTORY_SERVICE"
)
for row in "${programs[@]}"; do
  read -r name binary before <<<"$row"
  status_before=$status
  for which in missing open bad; do
    case $which in missing) file=$missing ;; open) file=$open ;; bad) file=$bad ;; esac
    # shellcheck disable=SC2086 # $before is zero or one word
    expect_refusal "$name $before --key-file $which" "$name: ${causes[$which]}" "$binary" -- $before --key-file "$file"
  done
  for switch in --accept-unsigned --send-unsigned; do
    # shellcheck disable=SC2086
    run "$binary" -- $before "$switch"
    [ "$rc" -eq 2 ] || fail "$name $before $switch: status $rc, not 2"
    [ "$(sed -n 1p "$err")" = "$name: $switch needs --key-file" ] || fail "$name $before $switch: '$(sed -n 1p "$err")'"
    sed -n 2p "$err" | grep -q "^usage: $name" || fail "$name $before $switch: no usage"
  done
  # shellcheck disable=SC2086
  run "$binary" -- $before --help
  grep -q -- '--key-file FILE' "$out" || fail "$name $before --help: no --key-file"
  [ "$status" != "$status_before" ] || echo "ok: $name $before refuses a missing, open and malformed key file"
done

# The user's own key file: refused by the window programs when it is there and wrong, unseen by
# the daemons; a --key-file given wins over it.
cp "$open" "$keys/home/.config/lan-noughts-crosses/key"
chmod 644 "$keys/home/.config/lan-noughts-crosses/key"
cp "$bad" "$keys/xdg/lan-noughts-crosses/key"
home_cause="$keys/home/.config/lan-noughts-crosses/key: mode 0644 lets group or others read or write it (chmod 600)"
xdg_cause="$keys/xdg/lan-noughts-crosses/key: line 1: the key id 0000 does not match its key"
for row in "Zantor $NNC_ZANTOR" "Quillet $NNC_QUILLET" "Vorremund $NNC_VORREMUND" "Zantor $NNC_ZANTOR --headless"; do
  read -r name binary before <<<"$row"
  status_before=$status
  # shellcheck disable=SC2086
  expect_refusal "$name $before with the user's key" "$name: $home_cause" "$binary" HOME="$keys/home" -- $before
  # shellcheck disable=SC2086
  expect_refusal "$name $before with XDG_CONFIG_HOME's key" "$name: $xdg_cause" "$binary" HOME="$keys/home" \
    XDG_CONFIG_HOME="$keys/xdg" -- $before
  # shellcheck disable=SC2086
  expect_refusal "$name $before --key-file over the user's" "$name: ${causes[missing]}" "$binary" HOME="$keys/home" \
    -- $before --key-file "$missing"
  [ "$status" != "$status_before" ] || echo "ok: $name $before reads the user's key file"
done
# No display, a good user key: the start goes on to the display check, which names DISPLAY.
install -m 600 "$good" "$keys/home/.config/lan-noughts-crosses/key"
run "$NNC_QUILLET" HOME="$keys/home" --
if [ "$rc" -ne 1 ] || ! grep -q DISPLAY "$err"; then fail "Quillet with a good user key: status $rc, '$(cat "$err")'"; fi
for row in "zantor-server $NNC_ZANTOR_SERVER" "vorremund-node $NNC_VORREMUND_NODE" "directory-service $NNC_DIRECTORY_SERVICE"; do
  read -r name binary <<<"$row"
  cp "$open" "$keys/home/.config/lan-noughts-crosses/key"
  chmod 644 "$keys/home/.config/lan-noughts-crosses/key"
  run "$binary" HOME="$keys/home" -- --help
  [ "$rc" -eq 0 ] || fail "$name --help with a user key: status $rc"
done
[ "$status" = 0 ] && echo "key command lines complete"
exit "$status"
