# shellcheck shell=bash
# The demo's seven windows and where they go on the screen. Source after lan.sh and gui.sh; the
# hosts directory, server, player1, player2 and node1 to node3 must be up, DISPLAY set, and
# NNC_ZANTOR, NNC_QUILLET, NNC_VORREMUND and NNC_KESTRUNE name the programs.
#
#   demo_open_windows        Starts Vorremund on node1 to node3 (all at once, as a lab's
#                            machines boot), Kestrune on directory, Zantor on server and Quillet
#                            on player1 and player2, and waits for their windows. Sets
#                            DEMO_NODE_WINDOWS, DEMO_GAME_WINDOWS (Zantor, then both Quillets),
#                            DEMO_KESTRUNE_WINDOW, and DEMO_PIDS (every program, for lan_stop).
#   demo_arrange             Places them within the screen's work area (gui_arrange): the nodes
#                            and Kestrune in the upper row, the game's windows in the lower one,
#                            on top, so that a person plays on windows that nothing covers.
#   demo_close_windows       Ends the programs demo_open_windows started.

DEMO_NODE_WINDOWS=
DEMO_GAME_WINDOWS=
DEMO_KESTRUNE_WINDOW=
DEMO_PIDS=()

demo_open_windows() {
  local node player win
  local -a node_pids=() player_pids=()
  DEMO_PIDS=()
  for node in node1 node2 node3; do
    lan_exec_bg "$node" "$NNC_VORREMUND" >>"$LAN_DIR/$node.log" 2>&1
    node_pids+=("$LAN_PID")
  done
  lan_exec_bg directory "$NNC_KESTRUNE" >>"$LAN_DIR/kestrune.log" 2>&1
  local kestrune_pid=$LAN_PID
  lan_exec_bg server "$NNC_ZANTOR" >>"$LAN_DIR/zantor.log" 2>&1
  local zantor_pid=$LAN_PID
  for player in player1 player2; do
    lan_exec_bg "$player" "$NNC_QUILLET" >>"$LAN_DIR/$player.log" 2>&1
    player_pids+=("$LAN_PID")
  done
  DEMO_PIDS=("${node_pids[@]}" "$kestrune_pid" "$zantor_pid" "${player_pids[@]}")
  DEMO_NODE_WINDOWS=
  for node in "${node_pids[@]}"; do
    win=$(gui_window "$node" "Vorremund") || return 1
    DEMO_NODE_WINDOWS+="$win "
  done
  DEMO_KESTRUNE_WINDOW=$(gui_window "$kestrune_pid" "^Kestrune\$") || return 1
  DEMO_GAME_WINDOWS=$(gui_window "$zantor_pid" "SERVER") || return 1
  for player in "${player_pids[@]}"; do
    win=$(gui_window "$player" "CLIENT") || return 1
    DEMO_GAME_WINDOWS+=" $win"
  done
}

demo_arrange() { gui_arrange "$DEMO_NODE_WINDOWS $DEMO_KESTRUNE_WINDOW" "$DEMO_GAME_WINDOWS"; }

demo_close_windows() {
  local pid
  for pid in "${DEMO_PIDS[@]}"; do lan_stop "$pid" 3; done
  DEMO_PIDS=()
}
