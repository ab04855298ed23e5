#!/usr/bin/env bash
# The directory and the game with a shared key on simulated hosts, attacked from a host of the
# LAN: a forged REGISTER (plain, with another key, with a bad code), a replayed one (also after
# the stand-in's and after Zantor's restart), forged answers on UDP 8002, a client without the
# key, and a keyed client that meets a server without the key. Each must be refused and counted
# under its cause, and the honest game must still resolve and play (twice, around the restarts).
#   keyed_game.sh     (NNC_ZANTOR, NNC_QUILLET, NNC_DIRECTORY_SERVICE, NNC_GAME_TRACE,
#                      NNC_ZANTOR_SERVER, NNC_HOSTILE_PEER, NNC_LAN_NOUGHTS_CROSSES_KEY)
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
: "${NNC_ZANTOR:?}" "${NNC_QUILLET:?}" "${NNC_DIRECTORY_SERVICE:?}" "${NNC_GAME_TRACE:?}" "${NNC_ZANTOR_SERVER:?}"
peer=${NNC_HOSTILE_PEER:?set by ctest (nnc_add_e2e)}
keytool=${NNC_LAN_NOUGHTS_CROSSES_KEY:?set by ctest (nnc_add_e2e)}
lan_need Xvfb xdotool import tcpdump python3
forge="$here/udp_forge.py"

lan_init keyed
lan_up directory server player1 player2 attacker
lan_xvfb_start 1280x1024x24
directory=$(lan_addr directory)
server=$(lan_addr server)
attacker=$(lan_addr attacker)
failures=0
fail() { echo "FAIL: $*"; failures=$(( failures + 1 )); }
ok() { echo "ok: $*"; }
expect_line() {  # FILE LINE [TIMEOUT]: the exact line appears in FILE
  local deadline=$(( SECONDS + ${3:-5} ))
  until grep -qxF -- "$2" "$1" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      fail "no line '$2' in $(basename "$1")"
      tail -n 5 "$1"
      return 0
    fi
    sleep 0.1
  done
  ok "$2"
}
# check DESCRIPTION COMMAND...: ok when the command succeeds, a failure otherwise.
check() {
  local what=$1
  shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}
# The stand-in's last reported "N refused" (0 before any).
refused_now() {
  local last
  last=$(grep 'services\? registered' "$LAN_DIR/status.log" | tail -n 1)
  sed -nE 's/.*, ([0-9]+) refused$/\1/p' <<<"$last" | grep . || echo 0
}

key="$LAN_DIR/lan.key"
other="$LAN_DIR/other.key"
"$keytool" new "$key" >/dev/null
"$keytool" new "$other" >/dev/null
id=$(awk '$1 == "key" { print $2; exit }' "$key")
other_id=$(awk '$1 == "key" { print $2; exit }' "$other")

# Every program reports its status here, as systemd's notification socket would take it.
python3 "$here/notify_listener.py" "$LAN_DIR/notify.sock" "$LAN_DIR/status.log" &
listener=$!
deadline=$(( SECONDS + 5 ))
until [ -S "$LAN_DIR/notify.sock" ]; do [ "$SECONDS" -lt "$deadline" ] || { echo "FAIL: no status socket"; exit 1; }; sleep 0.05; done
export NOTIFY_SOCKET="$LAN_DIR/notify.sock"

udp_capture="$LAN_DIR/directory.pcap"
lan_exec_bg directory tcpdump -i eth0 -U -s 0 -w "$udp_capture" udp port 8008 >"$LAN_DIR/tcpdump-udp.log" 2>&1
deadline=$(( SECONDS + 10 ))
until [ -s "$udp_capture" ]; do [ "$SECONDS" -lt "$deadline" ] || { echo "FAIL: tcpdump did not start"; exit 1; }; sleep 0.1; done

# shellcheck disable=SC2034  # read by game_play.sh
GAME_HEADLESS=1 GAME_HEADLESS_DAEMON=1
# shellcheck disable=SC2034
GAME_DIRECTORY_ARGS=(--key-file "$key") GAME_SERVER_ARGS=(--key-file "$key") GAME_CLIENT_ARGS=(--key-file "$key")
game_start_server "$LAN_DIR" || { cat "$LAN_DIR/directory.log" "$LAN_DIR/zantor.log"; exit 1; }
directory_pid=$(awk '$2 == "directory" { pid = $1 } END { print pid }' "$LAN_DIR/pids")
dlog="$LAN_DIR/directory.log"
check "the sealed REGISTER registered, after its challenge" grep -q "^registered GameServer at $server:8000" "$dlog"

# --- Forged and replayed REGISTERs --------------------------------------------------------------
plain=$(python3 -c 'import sys; b=b"REGISTER:GameServer:8000"; print((b+bytes(50-len(b))).hex())')
fake_trailer() {  # KEY_ID: "NK", version 1, data, the id, a session and counter, a random tag
  echo "4e4b0100${1}$(od -An -N32 -tx1 /dev/urandom | tr -d ' \n')"
}
lan_exec attacker python3 "$forge" send "$directory" 8008 "$plain"
expect_line "$dlog" "Refused datagram from $attacker: no code"
wrong=$(printf '%04x' $(( (16#$other_id == 16#$id) ? (16#$id ^ 1) : 16#$other_id )))
lan_exec attacker python3 "$forge" send "$directory" 8008 "$plain$(fake_trailer "$wrong")"
expect_line "$dlog" "Refused datagram from $attacker: unknown key"
lan_exec attacker python3 "$forge" send "$directory" 8008 "$plain$(fake_trailer "$id")"
expect_line "$dlog" "Refused datagram from $attacker: bad code"
# Zantor's first sealed REGISTER, sent again from Zantor's own address and port.
# (Zantor registers every 10 s: the capture holds one within 12 s whatever it missed at its start.)
picked=
deadline=$(( SECONDS + 12 ))
until picked=$(python3 "$forge" pick "$udp_capture" "$server" 88); do
  [ "$SECONDS" -lt "$deadline" ] || { echo "FAIL: no sealed REGISTER in the capture"; exit 1; }
  sleep 0.2
done
read -r old_port old_register <<<"$picked"
lan_exec attacker python3 "$forge" send "$directory" 8008 "$old_register" "$server:$old_port"
expect_line "$dlog" "Refused datagram from $server: replay"
lan_exec attacker python3 "$forge" send "$directory" 8008 "$old_register" "$attacker:$old_port"
# A code cut by one byte, and one a byte too long.
lan_exec attacker python3 "$forge" send "$directory" 8008 "${old_register:0:-2}"
lan_exec attacker python3 "$forge" send "$directory" 8008 "${old_register}00"
expect_line "$dlog" "Refused datagram from $attacker: malformed"
lan_sleep 0.5
check "the stand-in counts 7 refused (it says $(refused_now))" [ "$(refused_now)" -ge 7 ]
grep -q "^registered GameServer at $attacker" "$dlog" && fail "the attacker was registered"

# --- The honest game ----------------------------------------------------------------------------
result=$(game_play "$LAN_DIR" win alice bob) || fail "the first keyed game did not play"
echo "$result"

# --- A client without the key -------------------------------------------------------------------
if lan_exec attacker timeout 30 "$peer" play "$server" "$GAME_PORT" >"$LAN_DIR/peer.log" 2>&1; then
  fail "a client without the key played"
fi
expect_line "$LAN_DIR/zantor.log" "Refused connection from $attacker: no code"

# --- The stand-in restarts: the old REGISTER is still refused -----------------------------------
lan_stop "$directory_pid"
# While no stand-in answers, a client looks up and hears only the attacker's answers on UDP 8002.
answer=$(python3 -c "import socket,struct; print((socket.inet_aton('$attacker')+struct.pack('<I',8000)).hex())")
lan_exec_bg player2 "$NNC_QUILLET" --key-file "$key" >"$LAN_DIR/quillet-forged.log" 2>&1
looking=$LAN_PID
gui_window "$looking" "CLIENT" 15 >/dev/null || fail "the looking-up Quillet has no window"
for _ in 1 2 3 4 5 6; do
  lan_exec attacker python3 "$forge" send "$(lan_addr player2)" 8002 "$answer"
  lan_exec attacker python3 "$forge" send "$(lan_addr player2)" 8002 "$answer$(fake_trailer "$id")"
  lan_sleep 0.5
done
expect_line "$LAN_DIR/quillet-forged.log" "Refused datagram from $attacker: no code" 5
expect_line "$LAN_DIR/quillet-forged.log" "Refused datagram from $attacker: bad code" 5
dlog="$LAN_DIR/directory2.log"
lan_exec_bg directory "$NNC_DIRECTORY_SERVICE" --key-file "$key" >"$dlog" 2>&1
directory_pid=$LAN_PID
check "registered again after the stand-in's restart" lan_wait_for "$dlog" "^registered GameServer at $server:8000" 15
lan_exec attacker python3 "$forge" send "$directory" 8008 "$old_register" "$server:$old_port"
lan_sleep 1.2
lan_exec attacker python3 "$forge" send "$directory" 8008 "$old_register" "$server:$old_port"
expect_line "$dlog" "Refused datagram from $server: replay"
# The client that heard only forged answers now finds the real server and is admitted.
deadline=$(( SECONDS + 15 ))
until lan_exec server ss -Htn state established "( sport = :$GAME_PORT )" | grep -q "$(lan_addr player2):"; do
  [ "$SECONDS" -lt "$deadline" ] || { fail "the client that heard forged answers did not connect"; break; }
  sleep 0.2
done
lan_sleep 0.5
check "that client was admitted (its connection is held, not refused)" \
  sh -c "! grep -qF 'Refused connection from $(lan_addr player2)' '$LAN_DIR/zantor.log'"
lan_stop "$looking"

# --- Zantor restarts (a new session on a new port): its old REGISTER is refused -----------------
kill -TERM "$GAME_SERVER_PID"
lan_wait "$GAME_SERVER_PID" 10 >/dev/null || fail "zantor-server did not end on SIGTERM"
before=$(grep -c "^registered GameServer" "$dlog")
lan_exec_bg server env -u DISPLAY "$NNC_ZANTOR_SERVER" --key-file "$key" >>"$LAN_DIR/zantor.log" 2>"$LAN_DIR/zantor.err"
GAME_SERVER_PID=$LAN_PID
deadline=$(( SECONDS + 15 ))
until [ "$(grep -c "^registered GameServer" "$dlog")" -gt "$before" ]; do
  [ "$SECONDS" -lt "$deadline" ] || { fail "no registration after Zantor's restart"; break; }
  sleep 0.2
done
counted=$(refused_now)
lan_exec attacker python3 "$forge" send "$directory" 8008 "$old_register" "$server:$old_port"
lan_sleep 0.6
check "the old REGISTER after Zantor's restart is refused and counted" [ "$(refused_now)" -gt "$counted" ]
grep -E "^registered GameServer at $server:$old_port" "$dlog" && fail "the old port was registered"

result=$(game_play "$LAN_DIR" draw carol dave) || fail "the keyed game after the restarts did not play"
echo "$result"

# --- A keyed client that meets a server without the key -----------------------------------------
# The stand-in takes plain REGISTERs in this stage, so an unkeyed Zantor is listed.
kill -TERM "$GAME_SERVER_PID"
lan_wait "$GAME_SERVER_PID" 10 >/dev/null || true
lan_stop "$directory_pid"
lan_exec_bg directory "$NNC_DIRECTORY_SERVICE" --key-file "$key" --accept-unsigned >"$LAN_DIR/directory3.log" 2>&1
lan_exec_bg server env -u DISPLAY "$NNC_ZANTOR_SERVER" >"$LAN_DIR/zantor-unkeyed.log" 2>&1
lan_wait_for "$LAN_DIR/directory3.log" "^registered GameServer at $server:8000" 15 || fail "the unkeyed server was not listed"
lan_exec_bg player1 "$NNC_QUILLET" --key-file "$key" >"$LAN_DIR/quillet-unkeyed-server.log" 2>&1
quillet=$LAN_PID
expect_line "$LAN_DIR/quillet-unkeyed-server.log" "Refused game server $server: no code" 15
if gui_window "$quillet" "CNoughtsCrossesCLIENT" 5 >/dev/null; then ok "Quillet shows the connect failure box"; else fail "no connect failure box"; fi
lan_stop "$quillet"

kill "$listener" 2>/dev/null || true
echo "== $failures failures"
[ "$failures" -eq 0 ]
