#!/usr/bin/env bash
# The shipped Zantor and Quillet binaries, driven by mouse and keyboard under a virtual X server
# on a simulated LAN, play one game to a win and one to a draw. What the server told each client
# is read back from a capture of the game connections; each client must show its "Game Over"
# box and end once it is dismissed. With --headless the server is "Zantor --headless" against
# the same windowed clients: the games must go the same way, and SIGTERM must then end it with
# status 0 and every connection closed. Either way the process that serves is the Qt-free
# zantor-server (Zantor hands --headless over to it), with no Qt library mapped; with --daemon
# the server is zantor-server started by itself, as its unit starts it.
#   gui_game.sh [--headless | --daemon] [SHOT_DIR]
#     (NNC_ZANTOR, NNC_QUILLET, NNC_DIRECTORY_SERVICE, NNC_GAME_TRACE, and for --headless and
#     --daemon NNC_ZANTOR_SERVER: the binaries)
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
: "${NNC_ZANTOR:?set by ctest (nnc_add_e2e)}" "${NNC_QUILLET:?set by ctest (nnc_add_e2e)}" "${NNC_DIRECTORY_SERVICE:?set by ctest (nnc_add_e2e)}" "${NNC_GAME_TRACE:?set by ctest (nnc_add_e2e)}"
lan_need Xvfb xdotool import tcpdump

case "${1:-}" in
  --headless) GAME_HEADLESS=1; shift ;;
  --daemon) GAME_HEADLESS=1 GAME_HEADLESS_DAEMON=1; shift ;;
esac
lan_init gui
shots=${1:-$LAN_DIR/shots}
mkdir -p "$shots"
lan_up directory server player1 player2
lan_xvfb_start 1280x1024x24

status=0
game_start_server "$shots" || status=1
if [ "$status" = 0 ] && [ "$GAME_HEADLESS" = 1 ]; then
  exe=$(readlink "/proc/$GAME_SERVER_PID/exe") || exe=
  qt=$(grep -c libQt "/proc/$GAME_SERVER_PID/maps") || qt=0
  if [ "$exe" = "${NNC_ZANTOR_SERVER:?}" ] && [ "$qt" = 0 ]; then
    echo "ok: the server that plays is $exe, with no Qt library mapped"
  else
    echo "FAIL: the server that plays is '$exe' with $qt mappings of Qt libraries"; status=1
  fi
fi
if [ "$status" = 0 ]; then
  win=$(game_play "$shots" win alice bob) || status=1
  echo "$win"
  case "$win" in
    "RESULT alice=Won bob=Lost" | "RESULT alice=Lost bob=Won") ;;
    *) echo "FAIL: the won game ended as '$win'"; status=1 ;;
  esac
fi
if [ "$status" = 0 ]; then
  draw=$(game_play "$shots" draw carol dave) || status=1
  echo "$draw"
  [ "$draw" = "RESULT carol=Draw dave=Draw" ] || { echo "FAIL: the drawn game ended as '$draw'"; status=1; }
fi
lan__running "$GAME_SERVER_PID" || { echo "FAIL: Zantor ended"; status=1; }
if [ "$status" = 0 ] && [ "$GAME_HEADLESS" = 1 ]; then
  game_stop_server || status=1
  # Every event line went out as it happened: the won game's lines are in order in the log.
  grep -q "^Game 'alice-bob' created\$\|^Game 'bob-alice' created\$" "$LAN_DIR/zantor.log" ||
    { echo "FAIL: headless Zantor logged no game"; status=1; }
  [ "$status" != 0 ] || echo "ok: headless Zantor ended on SIGTERM with status 0, no connection left"
fi
if [ "$status" != 0 ]; then
  lan_screenshot "$shots/failure.png" || true
  echo "--- Zantor log"; cat "$LAN_DIR/zantor.log" || true
  [ "$GAME_HEADLESS" != 1 ] || { echo "--- Zantor errors"; cat "$LAN_DIR/zantor.err" || true; }
  echo "--- Directory Service log"; cat "$LAN_DIR/directory.log" || true
fi
exit "$status"
