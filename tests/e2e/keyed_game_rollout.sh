#!/usr/bin/env bash
# The operators' guide's rollout of a shared key and then its rotation, done on simulated hosts
# as an operator would, one host at a time, with the stand-in, zantor-server and Quillets each on
# a host of its own and games played through the real Quillet windows all along:
# - rollout from no key through every stage (--accept-unsigned --send-unsigned, then
#   --accept-unsigned, then the key alone), each step restarting the stand-in and Zantor in turn
#   (Zantor only when its status shows "0 games"); at each stage a Quillet without the key and
#   one with it play where the stage takes them, and the one without is refused once it does not;
# - rotation key 1 alone, 1,2, 2,1, 2 alone, the file changed with lan-noughts-crosses-key on one
#   host, copied to each host and SIGHUP sent to each daemon (systemctl reload), with no restart.
# Every game is started before a change and finished after it: none may be lost. The stand-in's
# table and Zantor's game outlive each reload.
#   keyed_game_rollout.sh   (NNC_QUILLET, NNC_DIRECTORY_SERVICE, NNC_GAME_TRACE,
#                            NNC_ZANTOR_SERVER, NNC_LAN_NOUGHTS_CROSSES_KEY)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib="$here/../../scripts/lib"
# shellcheck source=../../scripts/lib/lan.sh
source "$lib/lan.sh"
lan_enter "$@"
# shellcheck source=../../scripts/lib/gui.sh
source "$lib/gui.sh"
# shellcheck source=../../scripts/lib/game_play.sh
source "$lib/game_play.sh"
: "${NNC_QUILLET:?}" "${NNC_DIRECTORY_SERVICE:?}" "${NNC_GAME_TRACE:?}" "${NNC_ZANTOR_SERVER:?}"
keytool=${NNC_LAN_NOUGHTS_CROSSES_KEY:?set by ctest (nnc_add_e2e)}
lan_need Xvfb xdotool import tcpdump python3

lan_init rollout
lan_up directory server player1 player2 guest
lan_xvfb_start 1280x1024x24
server=$(lan_addr server)
guest=$(lan_addr guest)
failures=0
fail() { echo "FAIL: $*"; failures=$(( failures + 1 )); }
ok() { echo "ok: $*"; }
step() { echo "== [${SECONDS}s] $*"; }
check() {  # DESCRIPTION COMMAND...: ok when the command succeeds, a failure otherwise.
  local what=$1
  shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}

# Each host keeps its files in a folder of its own: the daemons' key beside them, as in their
# state folders; a player's key in that user's configuration folder, where Quillet looks.
hosts="$LAN_DIR/hosts"
for host in directory server player1 player2 guest; do mkdir -p "$hosts/$host"; done
directory_key="$hosts/directory/key"
server_key="$hosts/server/key"
user_key() { echo "$hosts/$1/config/lan-noughts-crosses/key"; }
# Quillet as each host's user starts it: with that user's configuration folder and the options
# the host's launcher gives (none until the rollout sets some).
quillet="$LAN_DIR/quillet"
cat >"$quillet" <<EOF
#!/bin/sh
home="$hosts/\$(hostname)"
XDG_CONFIG_HOME="\$home/config"
export XDG_CONFIG_HOME
# shellcheck disable=SC2046
exec "$NNC_QUILLET" \$(cat "\$home/quillet.options" 2>/dev/null) "\$@"
EOF
chmod 755 "$quillet"
quillet_options() { echo "${*:2}" >"$hosts/$1/quillet.options"; }

# The operator's own copy of the key file, changed only with the key command.
master="$LAN_DIR/operator/lan.key"
mkdir -p "$(dirname "$master")"
# install_key DEST: the first copy on a host. copy_key DEST: a new version over it, as the
# guide gives both (owner and mode kept, the file replaced by a rename).
install_key() { install -D -m 0600 "$master" "$1"; }
copy_key() {
  cp "$master" "$1.new" && chown --reference="$1" "$1.new" && chmod 600 "$1.new" && mv "$1.new" "$1"
}
# The line a daemon writes when it rereads FILE: "Key file FILE reread: key A signs, B accepted".
reread_line() {
  local ids
  read -r -a ids <<<"$(awk '$1 == "key" { print $2 }' "$1" | tr '\n' ' ')"
  printf 'Key file %s reread: key %s signs%s\n' "$1" "${ids[0]}" "${ids[1]:+, ${ids[1]} accepted}"
}
wait_line() {  # FILE LINE [TIMEOUT]: until FILE holds exactly LINE
  local deadline=$(( SECONDS + ${3:-10} ))
  until grep -qxF -- "$2" "$1" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# Every daemon reports its status here, as systemd's notification socket would take it.
python3 "$here/notify_listener.py" "$LAN_DIR/notify.sock" "$LAN_DIR/status.log" &
listener=$!
deadline=$(( SECONDS + 5 ))
until [ -S "$LAN_DIR/notify.sock" ]; do [ "$SECONDS" -lt "$deadline" ] || { echo "FAIL: no status socket"; exit 1; }; sleep 0.05; done
export NOTIFY_SOCKET="$LAN_DIR/notify.sock"
# What reaches the stand-in's port, to count the datagrams each mode sends.
udp_capture="$LAN_DIR/directory.pcap"
lan_exec_bg directory tcpdump -i eth0 -U -s 0 -w "$udp_capture" udp dst port 8008 >"$LAN_DIR/tcpdump-udp.log" 2>&1
deadline=$(( SECONDS + 10 ))
until [ -s "$udp_capture" ]; do [ "$SECONDS" -lt "$deadline" ] || { echo "FAIL: tcpdump did not start"; exit 1; }; sleep 0.1; done
from_server() { tcpdump -r "$udp_capture" -nn "src host $server" 2>/dev/null; }
# The sizes of Zantor's datagrams to the stand-in after the first MARK of them: 50 is the
# unkeyed REGISTER, 88 the sealed one, 54 a proof.
server_sizes_since() {
  from_server | tail -n +"$(( $1 + 1 ))" | sed -nE 's/.* length ([0-9]+)$/\1/p' | sort -un | tr '\n' ' '
}
zantor_status() { grep -E '^[0-9]+ clients?, [0-9]+ games?' "$LAN_DIR/status.log" | tail -n 1; }

# --- The daemons, restarted for each rollout step ------------------------------------------------
# shellcheck disable=SC2034  # read by game_play.sh
GAME_HEADLESS=1 GAME_HEADLESS_DAEMON=1 GAME_START_TOGETHER=1 NNC_QUILLET=$quillet GAME_PLAYERS=(player1 guest)
directory_run=1 server_run=1
game_start_server "$LAN_DIR" || { cat "$LAN_DIR/directory.log" "$LAN_DIR/zantor.log"; exit 1; }
directory_pid=$(awk '$2 == "directory" { pid = $1 } END { print pid }' "$LAN_DIR/pids")
dlog="$LAN_DIR/directory.log"
zlog="$LAN_DIR/zantor.log"
directory_logs=("$dlog") server_logs=("$zlog")

# restart_directory ARGS...: the stand-in stopped and started again with new options; it is
# listening (and will be given the table by Zantor's next REGISTER) when this returns.
restart_directory() {
  lan_stop "$directory_pid"
  directory_run=$(( directory_run + 1 ))
  dlog="$LAN_DIR/directory-$directory_run.log"
  directory_logs+=("$dlog")
  lan_exec_bg directory "$NNC_DIRECTORY_SERVICE" "$@" >"$dlog" 2>&1
  directory_pid=$LAN_PID
  lan_wait_for "$dlog" '^listening on ' 10 || fail "the stand-in did not start again with $*"
}
# restart_server ARGS...: Zantor restarted, as the guide says, only with no game in progress; it
# has registered with the stand-in when this returns.
restart_server() {
  local before deadline=$(( SECONDS + 5 ))
  until [[ "$(zantor_status)" == *", 0 games"* ]]; do
    [ "$SECONDS" -lt "$deadline" ] || { fail "Zantor's status says '$(zantor_status)', not 0 games"; break; }
    sleep 0.1
  done
  kill -TERM "$GAME_SERVER_PID"
  lan_wait "$GAME_SERVER_PID" 10 >/dev/null || fail "zantor-server did not end on SIGTERM"
  before=$(grep -c "^registered GameServer at $server:$GAME_PORT" "$dlog" || true)
  server_run=$(( server_run + 1 ))
  zlog="$LAN_DIR/zantor-$server_run.log"
  server_logs+=("$zlog")
  lan_exec_bg server env -u DISPLAY "$NNC_ZANTOR_SERVER" "$@" >"$zlog" 2>>"$LAN_DIR/zantor.err"
  GAME_SERVER_PID=$LAN_PID
  local deadline=$(( SECONDS + 15 ))
  until [ "$(grep -c "^registered GameServer at $server:$GAME_PORT" "$dlog" || true)" -gt "$before" ]; do
    [ "$SECONDS" -lt "$deadline" ] || { fail "Zantor with $* did not register"; return 0; }
    sleep 0.1
  done
}
# reload NAME PID LOG KEY_FILE: SIGHUP, as systemctl reload sends it; the daemon says which
# keys it holds now.
reload() {
  local expected
  expected=$(reread_line "$4")
  kill -HUP "$2"
  if wait_line "$3" "$expected" 5; then ok "$1: $expected"; else fail "$1: no '$expected'"; tail -n 3 "$3"; fi
}
# begin TAG NAME1 NAME2 / finish: a game started before a change and finished after it.
begin() {
  step "game $1 begins: ${GAME_PLAYERS[0]} ($2) against ${GAME_PLAYERS[1]} ($3)"
  game_begin "$LAN_DIR" win "$2" "$3" 2 || fail "game $1 did not begin"
  current=$1
}
finish() {
  if game_finish >"$LAN_DIR/result"; then ok "game $current played to its end: $(cat "$LAN_DIR/result")"; else fail "game $current was lost"; fi
  quillets_heard_no_refusal
}
quillets_heard_no_refusal() {
  ! grep -H 'Refused' "$LAN_DIR"/quillet-win-[01].log || fail "a player's Quillet refused what it heard"
}
# refused_quillet HOST LINE: HOST's Quillet resolves nothing and the stand-in refuses it with LINE.
refused_quillet() {
  local pid
  lan_exec_bg "$1" "$quillet" "${@:3}" >"$LAN_DIR/quillet-refused-$1.log" 2>&1
  pid=$LAN_PID
  if wait_line "$dlog" "$2"; then ok "$1: $2"; else fail "$1: no '$2'"; fi
  lan_exec server ss -Htn state established "( sport = :$GAME_PORT )" | grep -q "$(lan_addr "$1"):" &&
    fail "$1 connected to Zantor"
  lan_stop "$pid"
}

# === Rollout ======================================================================================
step "no key anywhere"
begin 0 alice gus
"$keytool" new "$master" >/dev/null
key1=$(awk '$1 == "key" { print $2; exit }' "$master")
# A host that will miss the rotation keeps key 1 alone.
install -m 0600 "$master" "$hosts/guest/key1"

step "rollout step 1: the key on every host, for the daemons; nothing changes yet"
install_key "$directory_key"
install_key "$server_key"
install_key "$hosts/player1/key"

step "rollout step 2: --key-file --accept-unsigned --send-unsigned, host by host"
restart_directory --key-file "$directory_key" --accept-unsigned --send-unsigned
finish
restart_server --key-file "$server_key" --accept-unsigned --send-unsigned
step2_from=$(from_server | wc -l)
quillet_options player1 --key-file "$hosts/player1/key" --accept-unsigned --send-unsigned
# A desktop user's Quillet takes the key from the user's own file and then speaks keyed only,
# which the stand-in and Zantor answer from now on.
install_key "$(user_key player2)"
begin 1 bob gus

step "rollout step 3: drop --send-unsigned, host by host"
restart_directory --key-file "$directory_key" --accept-unsigned
finish
step2_sizes=$(server_sizes_since "$step2_from")
restart_server --key-file "$server_key" --accept-unsigned
step3_from=$(from_server | wc -l)
quillet_options player1 --key-file "$hosts/player1/key" --accept-unsigned
GAME_PLAYERS=(player2 guest)
begin 2 carol gus

step "rollout step 4: drop --accept-unsigned, host by host"
restart_directory --key-file "$directory_key"
finish
restart_server --key-file "$server_key"
refused_quillet guest "Refused datagram from $guest: no code"
# player1 still at step 3 plays the desktop user; its own change follows during the game.
GAME_PLAYERS=(player1 player2)
begin 3 dave erin
quillet_options player1 --key-file "$hosts/player1/key"

# === Rotation =====================================================================================
step "rotation step 2: 1,2"
key2=$("$keytool" add "$master")
copy_key "$directory_key"
reload stand-in "$directory_pid" "$dlog" "$directory_key"
copy_key "$server_key"
reload Zantor "$GAME_SERVER_PID" "$zlog" "$server_key"
check "Zantor keeps its game through the reload ($(zantor_status))" grep -q '^2 clients, 1 game' <<<"$(zantor_status)"
copy_key "$hosts/player1/key"
copy_key "$(user_key player2)"
finish
begin 4 frank grace

step "rotation step 3: 2,1"
"$keytool" promote "$master" "$key2" >/dev/null
copy_key "$directory_key"
reload stand-in "$directory_pid" "$dlog" "$directory_key"
copy_key "$server_key"
reload Zantor "$GAME_SERVER_PID" "$zlog" "$server_key"
finish
copy_key "$hosts/player1/key"
begin 5 heidi ivan
copy_key "$(user_key player2)"

step "rotation step 4: 2 alone"
"$keytool" drop "$master" "$key1" >/dev/null
copy_key "$directory_key"
reload stand-in "$directory_pid" "$dlog" "$directory_key"
copy_key "$server_key"
reload Zantor "$GAME_SERVER_PID" "$zlog" "$server_key"
finish
copy_key "$hosts/player1/key"
begin 6 judy ken
copy_key "$(user_key player2)"
finish
# A host left with key 1 alone is refused from now on.
refused_quillet guest "Refused datagram from $guest: unknown key" --key-file "$hosts/guest/key1"

# === What the whole run shows ====================================================================
step "checks over the whole run"
lan_sleep 0.5
later_sizes=$(server_sizes_since "$step3_from")
check "Zantor at step 2 sends its REGISTER unkeyed and keyed (sizes: $step2_sizes)" \
  sh -c "echo '$step2_sizes' | grep -qw 50 && echo '$step2_sizes' | grep -qw 88"
check "Zantor from step 3 on sends it keyed only (sizes: $later_sizes)" \
  sh -c "echo '$later_sizes' | grep -qw 88 && ! echo '$later_sizes' | grep -qw 50"
# The stand-in's table outlives each reload: the REGISTER after it refreshes the entry (again)
# instead of adding it (new), and no lookup found nothing.
refreshed=$(cat "${directory_logs[@]}" | awk '/ reread: / { want = 1; next }
  want && /^registered GameServer/ { print ($0 ~ /\(again\)$/) ? "again" : "new"; want = 0 }' | sort | uniq -c | tr -s ' \n' ' ')
check "after a reload the stand-in's table still holds Zantor (REGISTERs after rereads:$refreshed)" \
  sh -c "echo '$refreshed' | grep -q again && ! echo '$refreshed' | grep -q new"
! grep -H '^resolved GameServer.*unknown' "${directory_logs[@]}" || fail "a lookup found no game server"
for log in "${server_logs[@]}"; do
  grep -H '^Refused' "$log" && fail "Zantor refused an honest host"
done
[ ! -s "$LAN_DIR/zantor.err" ] || { fail "Zantor wrote errors"; cat "$LAN_DIR/zantor.err"; }

kill "$listener" 2>/dev/null || true
step "$failures failures"
[ "$failures" -eq 0 ]
