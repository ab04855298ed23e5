#!/usr/bin/env bash
# A whole game played from the keyboard alone, as a screen-reader user plays it: Zantor, two
# Quillet clients and Kestrune on simulated hosts under a virtual display, driven with xdotool key
# events only (Tab, Space, Return, arrow keys, typed aliases), with the keyboard focus read over
# the AT-SPI accessibility bus (screen_reader.py) after every step: it must be on the control the
# user needs next, never on "Done", and no key press may end a program before its game is over.
# First it measures when Qt joins the accessibility bus without QT_LINUX_ACCESSIBILITY_ALWAYS_ON
# (a program started before the screen reader does not; one started while it runs does), and
# the rest runs without that variable, as a desktop with a screen reader starts programs.
#   (NNC_ZANTOR, NNC_QUILLET, NNC_KESTRUNE, NNC_DIRECTORY_SERVICE, NNC_GAME_TRACE: the binaries)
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
: "${NNC_ZANTOR:?}" "${NNC_QUILLET:?}" "${NNC_KESTRUNE:?}" "${NNC_DIRECTORY_SERVICE:?}" "${NNC_GAME_TRACE:?}"
lan_need Xvfb xdotool import tcpdump dbus-daemon dbus-send
# shellcheck source=atspi_bus.sh
source "$here/atspi_bus.sh"
atspi_need
reader() { "$ATSPI_PYTHON" "$here/screen_reader.py" "$@"; }

lan_init keyboard
lan_up directory server player1 player2
lan_xvfb_start 1280x1024x24
atspi_bus_start || exit 1
# What a Debian desktop session sets for every program (at-spi2-core's Xsession script).
export QT_ACCESSIBILITY=1
unset QT_LINUX_ACCESSIBILITY_ALWAYS_ON

status=0
fail() { echo "FAIL: $*"; status=1; }

# Waits (10 s) until PID's focused control reads as one of the glob PATTERNs ("ROLE|NAME|TEXT").
# Only the active window has a focused control on the bus: PID's window (WINDOW_OF) is activated
# first, which moves no focus inside it.
FOCUS=
declare -A WINDOW_OF
focus_is() {
  local pid=$1 what=$2 deadline pattern
  shift 2
  deadline=$(( SECONDS + 10 ))
  while :; do
    xdotool windowfocus --sync "${WINDOW_OF[$pid]}" 2>/dev/null || true
    FOCUS=$(reader focus "$pid" 2>&1) || true
    for pattern in "$@"; do
      # shellcheck disable=SC2053
      if [[ $FOCUS == $pattern ]]; then
        echo "ok: $what: the focus is on '$FOCUS'"
        return 0
      fi
    done
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.2
  done
  # The game goes on, so that every later step is checked too.
  fail "$what: the focus is on '$FOCUS', not '$*'"
}
alive() { lan__running "$1" || fail "$2: the program ended"; }
keys() { gui_key "$@"; sleep 0.3; }

# --- When Qt is on the accessibility bus without QT_LINUX_ACCESSIBILITY_ALWAYS_ON. ---------------
lan_exec_bg directory "$NNC_KESTRUNE" >"$LAN_DIR/kestrune-before.log" 2>&1
before_pid=$LAN_PID
gui_window "$before_pid" "^Kestrune\$" >/dev/null || fail "Kestrune shows no window"
if reader onbus "$before_pid" 5 >/dev/null 2>&1; then
  fail "Kestrune started before any screen reader is on the accessibility bus"
fi
atspi_screen_reader_on
sleep 2
if reader onbus "$before_pid" 5 >/dev/null 2>&1; then
  echo "note: Kestrune started before the screen reader joined the bus once the reader came"
  fail "the guide says a program started before the screen reader stays off the bus"
else
  echo "ok: a program started before the screen reader stays off the accessibility bus"
fi
lan_stop "$before_pid"
lan_exec_bg directory "$NNC_KESTRUNE" >"$LAN_DIR/kestrune.log" 2>&1
kestrune_pid=$LAN_PID
if reader onbus "$kestrune_pid" 20 >/dev/null; then
  echo "ok: a program started while a screen reader runs is on the accessibility bus"
else
  fail "Kestrune started while a screen reader runs is not on the accessibility bus"
  exit 1
fi

# --- Kestrune: Resolve keeps the focus, and the answer is told there. ---------------------------
kestrune_win=$(gui_window "$kestrune_pid" "^Kestrune\$")
WINDOW_OF[$kestrune_pid]=$kestrune_win
focus_is "$kestrune_pid" "Kestrune at the start" "push button|Done|*"
keys "$kestrune_win" Tab Tab Tab Tab
focus_is "$kestrune_pid" "Kestrune after four Tabs" "text|Domain Name|"
gui_type "$kestrune_win" server
keys "$kestrune_win" Tab Tab
focus_is "$kestrune_pid" "Kestrune after two more Tabs" "push button|Resolve|*"
told_file="$LAN_DIR/kestrune-told.txt"
reader listen "$kestrune_pid" Resolve "$told_file" >"$LAN_DIR/listen.log" 2>&1 &
listener=$!
lan_wait_for "$told_file" '^ready$' 30 || fail "the AT-SPI listener did not start"
server_addr=$(lan_addr server)
for press in 1 2; do
  keys "$kestrune_win" space
  deadline=$(( SECONDS + 10 ))
  until [ "$(grep -cxF "$server_addr" "$told_file" || true)" -ge "$press" ] || [ "$SECONDS" -ge "$deadline" ]; do
    sleep 0.2
  done
  if [ "$(grep -cxF "$server_addr" "$told_file" || true)" -ge "$press" ]; then
    echo "ok: Resolve press $press: a screen reader is told '$server_addr' on the focused Resolve"
  else
    fail "Resolve press $press: no description change with '$server_addr' (got: $(tr '\n' ' ' <"$told_file"))"
  fi
done
kill "$listener" 2>/dev/null || true
focus_is "$kestrune_pid" "Kestrune after Resolve" "push button|Resolve|*"
alive "$kestrune_pid" "Kestrune after Resolve"
lan_stop "$kestrune_pid"

# --- Zantor: started from the keyboard; serving, the focus is on the event list. ----------------
GAME_CAPTURE="$LAN_DIR/game.pcap"
lan_exec_bg server tcpdump -i eth0 -U -s 0 -w "$GAME_CAPTURE" tcp port "$GAME_PORT" >"$LAN_DIR/tcpdump.log" 2>&1
lan_exec_bg directory "$NNC_DIRECTORY_SERVICE" >"$LAN_DIR/directory.log" 2>&1
lan_exec_bg server "$NNC_ZANTOR" >"$LAN_DIR/zantor.log" 2>&1
zantor_pid=$LAN_PID
zantor_win=$(gui_window "$zantor_pid" "SERVER")
gui_move "$zantor_win" 700 0
WINDOW_OF[$zantor_pid]=$zantor_win
focus_is "$zantor_pid" "Zantor at the start" "text|Local IP address|$server_addr"
keys "$zantor_win" Tab Tab
focus_is "$zantor_pid" "Zantor after two Tabs" "push button|Enable Server|*"
keys "$zantor_win" space
focus_is "$zantor_pid" "Zantor after Enable Server" "text|Events|*"
lan_wait_for "$LAN_DIR/directory.log" 'GameServer' 15 || fail "Zantor did not register with the Directory Service"

# --- Two Quillet clients from the keyboard, to a win of the first mover. ------------------------
hosts=(player1 player2) aliases=(alice bob)
declare -a pids wins addrs
for i in 0 1; do
  lan_exec_bg "${hosts[i]}" "$NNC_QUILLET" >"$LAN_DIR/quillet-$i.log" 2>&1
  pids[i]=$LAN_PID
  addrs[i]=$(lan_addr "${hosts[i]}")
  wins[i]=$(gui_window "${pids[i]}" "CLIENT")
  WINDOW_OF[${pids[i]}]=${wins[i]}
  gui_move "${wins[i]}" $(( i * 350 )) 0
done
for i in 0 1; do
  focus_is "${pids[i]}" "${hosts[i]} at the start" "push button|Done|*" "text|Player Alias|"
  focus_is "${pids[i]}" "${hosts[i]} once connected" "text|Player Alias|"
done
[ "$status" = 0 ] || exit 1
for i in 0 1; do
  gui_type "${wins[i]}" "${aliases[i]}"
  keys "${wins[i]}" Return
  game__wait_trace "^${addrs[i]}:[0-9]+ > .* RegisterAlias name=${aliases[i]}\$" 1 15 || fail "no RegisterAlias"
  focus_is "${pids[i]}" "${hosts[i]} after Return on the alias" "list|Available Players|*"
  alive "${pids[i]}" "${hosts[i]} after Return on the alias"
done
game__wait_trace "> ${addrs[0]}:[0-9]+ PlayerList list=(.*,)?bob(,.*)?\$" 1 15 || fail "alice never heard of bob"
keys "${wins[0]}" Tab
focus_is "${pids[0]}" "player1 after Tab from the list" "push button|Select Highlighted Player|*"
keys "${wins[0]}" space
# The game status until the game starts, which may be at once.
focus_is "${pids[0]}" "player1 after Select Highlighted Player" "text|Game Status|*" \
  "text|Move Status|Opponent's Move" "push button|row 1, column 1|*"
game__wait_trace " GameStart " 2 15 || { fail "no game started"; exit 1; }
if game_trace | grep -qE "> ${addrs[0]}:[0-9]+ GameStart .*movesFirst=1\$"; then mover=0; else mover=1; fi
other=$(( 1 - mover ))
focus_is "${pids[mover]}" "${hosts[mover]} when the game starts with its move" "push button|row 1, column 1|*"
focus_is "${pids[other]}" "${hosts[other]} when the game starts with the opponent's move" "text|Move Status|Opponent's Move"

# The mover takes the top row; the other player cells 3 and 4.
board=(0 0 0 0 0 0 0 0 0)
first_empty() { local c; for c in 0 1 2 3 4 5 6 7 8; do [ "${board[c]}" = 0 ] && { echo "$c"; return; }; done; }
cell_name() { echo "row $(( $1 / 3 + 1 )), column $(( $1 % 3 + 1 ))"; }
plays=("$mover 0" "$other 3" "$mover 1" "$other 4" "$mover 2")
for step in "${!plays[@]}"; do
  read -r player cell <<<"${plays[step]}"
  opponent=$(( 1 - player ))
  rights=()
  for (( c = $(first_empty) + 1; c <= cell; c++ )); do [ "${board[c]}" = 0 ] && rights+=(Right); done
  [ "${#rights[@]}" = 0 ] || keys "${wins[player]}" "${rights[@]}"
  focus_is "${pids[player]}" "${hosts[player]} after ${#rights[@]} Right" "push button|$(cell_name "$cell")|*"
  keys "${wins[player]}" space
  board[cell]=1
  game__wait_trace "> ${addrs[opponent]}:[0-9]+ OpponentMove cell=$cell\$" 1 15 || fail "move $cell not relayed"
  [ "$step" -lt $(( ${#plays[@]} - 1 )) ] || break
  focus_is "${pids[player]}" "${hosts[player]} after its move to $cell" "text|Move Status|Opponent's Move"
  focus_is "${pids[opponent]}" "${hosts[opponent]} on its move" "push button|$(cell_name "$(first_empty)")|*"
  alive "${pids[player]}" "${hosts[player]} after its move"
  alive "${pids[opponent]}" "${hosts[opponent]} after the opponent's move"
done

# The game is over: each client shows its result box, and Return in it ends the client.
game__wait_trace " GameOver " 2 15 || fail "no GameOver"
trace=$(game_trace)
grep -qE "> ${addrs[mover]}:[0-9]+ GameOver result=1\$" <<<"$trace" || fail "the mover did not win"
for i in 0 1; do
  if box=$(gui_window "${pids[i]}" "^Game Over\$" 15); then
    alive "${pids[i]}" "${hosts[i]} showing its result"
    keys "$box" Return
    if lan_wait "${pids[i]}" 15 >/dev/null; then
      echo "ok: ${hosts[i]}: the result box, then Return ends Quillet"
    else
      fail "${hosts[i]}: Quillet did not end after its result box"
    fi
  else
    fail "${hosts[i]}: no result box"
  fi
done
alive "$zantor_pid" "Zantor after the game"

if [ "$status" != 0 ]; then
  lan_screenshot "$PWD/keyboard_game-failure.png" || true
  echo "--- AT-SPI"; cat "$LAN_DIR/at-spi.log" || true
  echo "--- Zantor log"; cat "$LAN_DIR/zantor.log" || true
fi
exit "$status"
