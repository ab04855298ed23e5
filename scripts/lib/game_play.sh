# shellcheck shell=bash
# Plays whole games of noughts and crosses through the real Zantor and Quillet windows, with
# mouse and keyboard, on a simulated LAN. What the server told each client is read back from a
# packet capture of the game connections (game-trace), so every step waits for what really
# happened on the wire instead of guessing with sleeps. Source after lan.sh and gui.sh. The
# binaries come from NNC_ZANTOR, NNC_QUILLET, NNC_DIRECTORY_SERVICE and NNC_GAME_TRACE.
#
#   game_start_server SHOT_DIR           Starts the Directory Service stand-in on host
#                                        "directory" and Zantor on "server", clicks "Enable
#                                        Server" and starts the capture. Sets GAME_SERVER_PID.
#                                        With GAME_HEADLESS=1 it starts "Zantor --headless"
#                                        instead, which listens and registers at once, or
#                                        with GAME_HEADLESS_DAEMON=1 too the Qt-free
#                                        zantor-server itself (NNC_ZANTOR_SERVER).
#   game_stop_server                     Ends Zantor: SIGTERM for the headless one, which must end
#                                        with status 0 and leave no game connection open.
#   game_play SHOT_DIR KIND NAME1 NAME2
#                                        Starts Quillet on player1 and player2, registers the
#                                        two aliases, lets player1 choose player2 and plays to
#                                        a win of the first mover (KIND win) or to a draw (KIND
#                                        draw). Prints "RESULT alias=Won|Lost|Draw ..." and
#                                        fails when a client's window or result is not right.
#   game_begin SHOT_DIR KIND NAME1 NAME2 MOVES
#   game_finish                          game_play in two halves, for a game that must live
#                                        through something done between them: game_begin
#                                        stops after MOVES moves (the game is in progress),
#                                        game_finish plays the rest, checks the results and
#                                        prints the RESULT line. One game at a time; call
#                                        both in the script's own shell, not in $(...).
#   game_trace                           The current game's records so far, one a line.
# Arrays GAME_DIRECTORY_ARGS, GAME_SERVER_ARGS and GAME_CLIENT_ARGS (empty by default) are added
# to the command lines of the stand-in, Zantor and each Quillet (a key file, for instance);
# GAME_PLAYERS names the two hosts that play (default player1 player2). The first player's
# Quillet connects first, so it takes the lower slot; with GAME_START_TOGETHER=1 both start at
# once and connect in either order, which saves one lookup's wait (3 s) a game.

GAME_PORT=8000
# Dialog-unit templates of the two windows: size, then controls as X Y W H.
ZANTOR_SIZE="299 147"
ZANTOR_ENABLE="41 49 61 14"
QUILLET_SIZE="205 244"
QUILLET_ALIAS="13 65 69 12"
QUILLET_REGISTER="98 64 96 14"
QUILLET_SELECT="98 95 96 14"
# Board cells 0 to 8: columns at x 7, 35, 63 (29 wide); rows at y 165 (26 high), 190 and 214 (25).
game__cell() {
  local cell=$1 xs=(7 35 63) ys=(165 190 214) hs=(26 25 25)
  echo "${xs[cell % 3]} ${ys[cell / 3]} 29 ${hs[cell / 3]}"
}

GAME_SERVER_PID=
GAME_CAPTURE=
GAME_HEADLESS=${GAME_HEADLESS:-0}
[ -n "${GAME_DIRECTORY_ARGS+set}" ] || GAME_DIRECTORY_ARGS=()
[ -n "${GAME_SERVER_ARGS+set}" ] || GAME_SERVER_ARGS=()
[ -n "${GAME_CLIENT_ARGS+set}" ] || GAME_CLIENT_ARGS=()
[ -n "${GAME_PLAYERS+set}" ] || GAME_PLAYERS=(player1 player2)
GAME_START_TOGETHER=${GAME_START_TOGETHER:-0}

GAME_TRACE_FROM=0

# The records of the current game: those after the first GAME_TRACE_FROM lines. A capture that
# tcpdump has not written its header to yet holds none. What game-trace says on stderr (a gap in
# a stream) goes to game-trace.log; when it cannot read the capture at all, the call says so
# and fails. Its output is taken whole first, so a reader that stops early cannot fail it.
game_trace() {
  local records
  [ -s "$GAME_CAPTURE" ] || return 0
  if ! records=$("$NNC_GAME_TRACE" "$GAME_CAPTURE" "$GAME_PORT" 2>>"$LAN_DIR/game-trace.log"); then
    echo "game: game-trace cannot read $GAME_CAPTURE:" >&2
    tail -n 5 "$LAN_DIR/game-trace.log" >&2
    return 1
  fi
  [ -n "$records" ] || return 0
  printf '%s\n' "$records" | tail -n +"$(( GAME_TRACE_FROM + 1 ))"
}

# Waits until the trace has at least COUNT lines matching REGEX.
game__wait_trace() {
  local regex=$1 count=${2:-1} timeout=${3:-30} deadline found
  deadline=$(( SECONDS + timeout ))
  while [ "$SECONDS" -lt "$deadline" ]; do
    found=$(game_trace) || return 1
    [ "$(grep -cE -- "$regex" <<<"$found" || true)" -ge "$count" ] && return 0
    sleep 0.2
  done
  echo "game: no '$regex' (x$count) on the wire within ${timeout}s; trace so far:" >&2
  game_trace | tail -n 20 >&2
  [ ! -s "$LAN_DIR/game-trace.log" ] || { echo "game-trace said:" >&2; tail -n 5 "$LAN_DIR/game-trace.log" >&2; }
  return 1
}

game__established() {
  lan_exec server ss -Htn state established "( sport = :$GAME_PORT )" 2>/dev/null | wc -l
}

game__wait_connections() {
  local want=$1 timeout=${2:-30} deadline
  deadline=$(( SECONDS + timeout ))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ "$(game__established)" -ge "$want" ] && return 0
    sleep 0.2
  done
  echo "game: the server has $(game__established) connections, not $want, after ${timeout}s" >&2
  return 1
}

game_start_server() {
  local shots=$1 win
  GAME_CAPTURE="$LAN_DIR/game.pcap"
  lan_exec_bg server tcpdump -i eth0 -U -s 0 -w "$GAME_CAPTURE" tcp port "$GAME_PORT" \
    >"$LAN_DIR/tcpdump.log" 2>&1
  lan_exec_bg directory "$NNC_DIRECTORY_SERVICE" "${GAME_DIRECTORY_ARGS[@]}" >"$LAN_DIR/directory.log" 2>&1
  if [ "$GAME_HEADLESS" = 1 ]; then
    # Its event lines on standard output, its errors on standard error, as under systemd.
    if [ "${GAME_HEADLESS_DAEMON:-0}" = 1 ]; then
      lan_exec_bg server env -u DISPLAY "${NNC_ZANTOR_SERVER:?}" "${GAME_SERVER_ARGS[@]}" >"$LAN_DIR/zantor.log" 2>"$LAN_DIR/zantor.err"
    else
      lan_exec_bg server env -u DISPLAY "$NNC_ZANTOR" --headless "${GAME_SERVER_ARGS[@]}" >"$LAN_DIR/zantor.log" 2>"$LAN_DIR/zantor.err"
    fi
    GAME_SERVER_PID=$LAN_PID
  else
    lan_exec_bg server "$NNC_ZANTOR" "${GAME_SERVER_ARGS[@]}" >"$LAN_DIR/zantor.log" 2>&1
    GAME_SERVER_PID=$LAN_PID
    win=$(gui_window "$GAME_SERVER_PID" "SERVER") || return 1
    gui_move "$win" 700 0
    sleep 0.5
    gui_shot "$win" "$shots/01-zantor-started.png"
    # shellcheck disable=SC2086
    gui_click "$win" $ZANTOR_SIZE $ZANTOR_ENABLE
  fi
  local deadline=$(( SECONDS + 10 ))
  until lan_exec server ss -Hltn "( sport = :$GAME_PORT )" | grep -q LISTEN; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "game: Zantor does not listen after Enable Server" >&2; return 1; }
    sleep 0.2
  done
  lan_wait_for "$LAN_DIR/directory.log" 'GameServer' 15 ||
    { echo "game: the Directory Service saw no registration" >&2; cat "$LAN_DIR/directory.log" >&2; return 1; }
  if [ "$GAME_HEADLESS" = 1 ]; then
    lan_wait_for "$LAN_DIR/zantor.log" '^Registered with Directory Service$' 5 ||
      { echo "game: headless Zantor wrote no registration line" >&2; return 1; }
  else
    sleep 0.3
    gui_shot "$win" "$shots/02-zantor-enabled.png"
  fi
}

game_stop_server() {
  if [ "$GAME_HEADLESS" != 1 ]; then
    lan_stop "$GAME_SERVER_PID"
    return 0
  fi
  kill -TERM "$GAME_SERVER_PID"
  local status=0
  lan_wait "$GAME_SERVER_PID" 10 >/dev/null || status=$?
  [ "$status" -eq 0 ] || { echo "game: headless Zantor ended with status $status after SIGTERM" >&2; return 1; }
  [ ! -s "$LAN_DIR/zantor.err" ] || { echo "game: headless Zantor's errors:" >&2; cat "$LAN_DIR/zantor.err" >&2; return 1; }
  local left
  left=$(lan_exec server ss -Htn state established "( sport = :$GAME_PORT )" | wc -l)
  [ "$left" -eq 0 ] || { echo "game: $left game connections left open after SIGTERM" >&2; return 1; }
}

# The game between game_begin and game_finish: its clients, whose turn it is, the moves left.
GAME__SHOTS='' GAME__KIND='' GAME__FIRST=0 GAME__SECOND=1 GAME__STEP=0
GAME__PIDS=() GAME__WINS=() GAME__NAMES=() GAME__HOSTS=() GAME__ADDRS=() GAME__MOVES=()

# Plays moves up to (not including) step UNTIL, each waiting for its relay to the opponent.
game__moves() {
  local until=$1 mover other relayed trace
  while [ "$GAME__STEP" -lt "$until" ]; do
    if [ $(( GAME__STEP % 2 )) -eq 0 ]; then mover=$GAME__FIRST; other=$GAME__SECOND; else mover=$GAME__SECOND; other=$GAME__FIRST; fi
    trace=$(game_trace) || return 1
    relayed=$(grep -cE "> ${GAME__ADDRS[other]}:[0-9]+ OpponentMove " <<<"$trace" || true)
    # shellcheck disable=SC2046,SC2086
    gui_click "${GAME__WINS[mover]}" $QUILLET_SIZE $(game__cell "${GAME__MOVES[GAME__STEP]}")
    game__wait_trace "> ${GAME__ADDRS[other]}:[0-9]+ OpponentMove cell=" $(( relayed + 1 )) 15 || return 1
    [ "$GAME__STEP" -ne 2 ] || gui_shot "${GAME__WINS[0]}" "$GAME__SHOTS/$GAME__KIND-05-player1-mid-game.png"
    GAME__STEP=$(( GAME__STEP + 1 ))
  done
}

# Finds client I's window and moves it: both open at (0, 0), the second moves aside so a
# person can see both.
game__client_window() {
  GAME__WINS[$1]=$(gui_window "${GAME__PIDS[$1]}" "CLIENT") || return 1
  gui_move "${GAME__WINS[$1]}" $(( $1 * 350 )) 0
}

game_play() {
  game_begin "$@" 0 && game_finish
}

game_begin() {
  local shots=$1 kind=$2 name1=$3 name2=$4 moves=${5:?how many moves before the game waits}
  local i before trace
  GAME__SHOTS=$shots GAME__KIND=$kind GAME__STEP=0
  GAME__NAMES=("$name1" "$name2") GAME__HOSTS=("${GAME_PLAYERS[@]}") GAME__PIDS=() GAME__WINS=() GAME__ADDRS=()
  if [ "$kind" = win ]; then GAME__MOVES=(0 3 1 4 2); else GAME__MOVES=(4 0 2 6 3 5 1 7 8); fi
  before=$(game__established)
  GAME_TRACE_FROM=0
  trace=$(game_trace) || return 1
  GAME_TRACE_FROM=$(grep -c . <<<"$trace" || true)
  for i in 0 1; do
    GAME__ADDRS[i]=$(lan_addr "${GAME__HOSTS[i]}")
    lan_exec_bg "${GAME__HOSTS[i]}" "$NNC_QUILLET" "${GAME_CLIENT_ARGS[@]}" >"$LAN_DIR/quillet-$kind-$i.log" 2>&1
    GAME__PIDS[i]=$LAN_PID
    if [ "$GAME_START_TOGETHER" != 1 ]; then
      game__client_window "$i" || return 1
      game__wait_connections $(( before + i + 1 )) 30 || return 1
    fi
  done
  if [ "$GAME_START_TOGETHER" = 1 ]; then
    for i in 0 1; do game__client_window "$i" || return 1; done
    game__wait_connections $(( before + 2 )) 30 || return 1
  fi
  sleep 0.3
  gui_shot "${GAME__WINS[0]}" "$shots/$kind-03-player1-connected.png"

  for i in 0 1; do
    # shellcheck disable=SC2086
    gui_click "${GAME__WINS[i]}" $QUILLET_SIZE $QUILLET_ALIAS
    gui_type "${GAME__WINS[i]}" "${GAME__NAMES[i]}"
    # shellcheck disable=SC2086
    gui_click "${GAME__WINS[i]}" $QUILLET_SIZE $QUILLET_REGISTER
    game__wait_trace "^${GAME__ADDRS[i]}:[0-9]+ > .* RegisterAlias name=${GAME__NAMES[i]}\$" 1 15 || return 1
  done
  game__wait_trace "> ${GAME__ADDRS[0]}:[0-9]+ PlayerList list=(.*,)?${name2}(,.*)?\$" 1 15 || return 1
  sleep 0.3
  gui_shot "${GAME__WINS[0]}" "$shots/$kind-04-player1-lists-player2.png"

  # The first player chooses the player its list highlights: the second, the only other one.
  # shellcheck disable=SC2086
  gui_click "${GAME__WINS[0]}" $QUILLET_SIZE $QUILLET_SELECT
  game__wait_trace "> ${GAME__ADDRS[1]}:[0-9]+ GameStart " 1 15 || return 1
  trace=$(game_trace) || return 1
  if grep -qE "> ${GAME__ADDRS[0]}:[0-9]+ GameStart .*movesFirst=1\$" <<<"$trace"; then GAME__FIRST=0; else GAME__FIRST=1; fi
  GAME__SECOND=$(( 1 - GAME__FIRST ))
  game__moves "$moves"
}

game_finish() {
  local i trace kind=$GAME__KIND shots=$GAME__SHOTS
  game__moves "${#GAME__MOVES[@]}" || return 1
  game__wait_trace " GameOver " 2 15 || return 1
  local -a told
  local failed=0 expected
  trace=$(game_trace) || return 1
  for i in 0 1; do
    told[i]=$(sed -nE "s/^.* > ${GAME__ADDRS[i]}:[0-9]+ GameOver result=([0-9]+)\$/\1/p" <<<"$trace" | tail -n 1)
    case "$kind:$i" in
      win:"$GAME__FIRST") expected=1 ;;
      win:*) expected=2 ;;
      draw:*) expected=0 ;;
    esac
    [ "${told[i]}" = "$expected" ] ||
      { echo "game: ${GAME__NAMES[i]} was told result ${told[i]}, expected $expected" >&2; failed=1; }
  done

  # Each client shows its result in a box captioned "Game Over"; dismissing it ends the client.
  local box
  for i in 0 1; do
    box=$(gui_window "${GAME__PIDS[i]}" "^Game Over\$" 15) || { failed=1; continue; }
    sleep 0.3
    gui_shot "$box" "$shots/$kind-06-${GAME__HOSTS[i]}-result-box.png"
    [ "$i" -ne 0 ] || lan_screenshot "$shots/$kind-06-screen.png"
  done
  for i in 0 1; do
    box=$(gui_window "${GAME__PIDS[i]}" "^Game Over\$" 2) && gui_key "$box" Return
    lan_wait "${GAME__PIDS[i]}" 15 >/dev/null ||
      { echo "game: ${GAME__HOSTS[i]}'s Quillet did not end after its result box" >&2; failed=1; }
  done
  local server_win
  if [ "$GAME_HEADLESS" != 1 ]; then
    server_win=$(gui_window "$GAME_SERVER_PID" "SERVER" 5) && gui_shot "$server_win" "$shots/$kind-07-zantor-after-game.png"
  fi

  local text=(Draw Won Lost)
  echo "RESULT ${GAME__NAMES[0]}=${text[${told[0]:-9}]:-none} ${GAME__NAMES[1]}=${text[${told[1]:-9}]:-none}"
  return "$failed"
}
