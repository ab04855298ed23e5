# shellcheck shell=bash
# The demo's seven windows, where they go on the screen, and starting again a program that ended
# by itself. Source after lan.sh and gui.sh; the hosts directory, server, player1, player2 and
# node1 to node3 must be up, DISPLAY set, and NNC_ZANTOR, NNC_QUILLET, NNC_VORREMUND and
# NNC_KESTRUNE name the programs.
#
#   demo_open_windows        Starts Vorremund on node1 to node3 (all at once, as a lab's
#                            machines boot), Zantor on server, Quillet on player1 and player2 and
#                            Kestrune on directory, and waits for their windows. Sets DEMO_WINDOWS
#                            (the seven window ids, in that order), DEMO_NODE_WINDOWS,
#                            DEMO_GAME_WINDOWS (Zantor, then both Quillets), DEMO_KESTRUNE_WINDOW
#                            and DEMO_PIDS (every program, for lan_stop).
#   demo_arrange             Places them within the screen's work area, frames included, in two
#                            rows: the nodes and Zantor on top (demo_place ROWS), the Quillets and
#                            Kestrune below, in front. Sets DEMO_PLACES ("X Y" of each frame).
#   demo_place ROW...        The placing itself: each ROW a list of window ids, left to right.
#                            A row that fits is tiled, the first from the left edge, the others
#                            against the right edge (under the first row's left windows, whose
#                            buttons stay clear). A row too wide overlaps by equal steps from the
#                            left edge to the right one, the last window's right edge on the
#                            area's, each window in front of the one before; in the first row each
#                            one also stands a title bar lower than the one before, so that every
#                            title shows whole, the "(on HOST)" that the window manager adds at
#                            its end included. Rows too tall for the area stand, below the first,
#                            on the area's lower edge, in front of the rows above. Sets
#                            DEMO_OVERLAP to 1 when windows overlap, else 0.
#   demo_restart_ended       Starts again, on its host and in its place, each program that has
#                            ended (a Quillet after its game, a Kestrune closed with Enter or
#                            Done), so that a user can go on without starting the demo again.
#                            Prints a line for each; 1 when a window did not come back.
#   demo_close_windows       Ends the programs demo_open_windows started.

DEMO_HOSTS=(node1 node2 node3 server player1 player2 directory)
DEMO_PROGRAMS=(NNC_VORREMUND NNC_VORREMUND NNC_VORREMUND NNC_ZANTOR NNC_QUILLET NNC_QUILLET NNC_KESTRUNE)
DEMO_TITLES=("Vorremund" "Vorremund" "Vorremund" "SERVER" "CLIENT" "CLIENT" "^Kestrune")
DEMO_WINDOWS=()
DEMO_PIDS=()
DEMO_PLACES=()
DEMO_OVERLAP=0
DEMO_NODE_WINDOWS=
DEMO_GAME_WINDOWS=
DEMO_KESTRUNE_WINDOW=

# Starts program $1 of the lists above on its host; sets LAN_PID.
demo__start() {
  local i=$1 host=${DEMO_HOSTS[$1]} program=${DEMO_PROGRAMS[$1]}
  local log="$LAN_DIR/$host.log"
  [ "$host" != directory ] || log="$LAN_DIR/kestrune.log"
  lan_exec_bg "$host" "${!program}" >>"$log" 2>&1
  DEMO_PIDS[i]=$LAN_PID
}

demo_open_windows() {
  local i
  DEMO_PIDS=()
  DEMO_WINDOWS=()
  DEMO_PLACES=()
  for i in "${!DEMO_HOSTS[@]}"; do demo__start "$i"; done
  for i in "${!DEMO_HOSTS[@]}"; do
    DEMO_WINDOWS[i]=$(gui_window "${DEMO_PIDS[$i]}" "${DEMO_TITLES[$i]}") || return 1
  done
  DEMO_NODE_WINDOWS="${DEMO_WINDOWS[*]:0:3}"
  DEMO_GAME_WINDOWS="${DEMO_WINDOWS[*]:3:3}"
  DEMO_KESTRUNE_WINDOW=${DEMO_WINDOWS[6]}
}

demo_place() {
  local area row row_windows win timeout=0 x y w h top placed id
  local -a lines=()
  area=$(gui_work_area)
  # A window manager that runs has framed the windows already or will within a moment.
  gui__managed && timeout=10
  row=0
  for row_windows in "$@"; do
    for win in $row_windows; do
      read -r x y w h <<<"$(gui_frame_geometry "$win" "$timeout")" || return 1
      read -r _ _ top _ <<<"$(gui_frame_extents "$win" "$timeout")" || return 1
      lines+=("$row $win $w $h $top")
    done
    row=$(( row + 1 ))
  done
  placed=$(printf '%s\n' "${lines[@]}" | awk -v area="$area" '
    BEGIN { split(area, a, " "); ax = a[1]; ay = a[2]; aw = a[3]; ah = a[4] }
    {
      r = $1; n[r]++; id[r, n[r]] = $2; w[r, n[r]] = $3; h[r, n[r]] = $4
      sum[r] += $3; if ($5 > title) title = $5
      if (r + 1 > rows) rows = r + 1
    }
    END {
      for (r = 0; r < rows; r++) {
        over[r] = sum[r] > aw && n[r] > 1
        # The first row of an overlapping row steps down by a title bar per window.
        for (k = 1; k <= n[r]; k++) {
          dy[r, k] = (r == 0 && over[r]) ? (k - 1) * title : 0
          if (dy[r, k] + h[r, k] > tall[r]) tall[r] = dy[r, k] + h[r, k]
        }
        total += tall[r]
      }
      # Lower rows that overlap the first stand on the lower edge.
      y = ay
      for (r = 0; r < rows; r++) {
        if (r > 0) y = (total <= ah) ? y + tall[r - 1] : ay + ah - tall[r]
        if (over[r]) {
          last = w[r, n[r]]
          for (k = 1; k <= n[r]; k++) {
            x = ax + int((aw - last) * (k - 1) / (n[r] - 1))
            if (x + w[r, k] > ax + aw) x = ax + aw - w[r, k]
            print id[r, k], x, (total > ah && r > 0) ? y + tall[r] - h[r, k] : y + dy[r, k]
          }
        } else {
          x = (r == 0) ? ax : ax + aw - sum[r]
          for (k = 1; k <= n[r]; k++) {
            print id[r, k], x, (total > ah && r > 0) ? y + tall[r] - h[r, k] : y
            x += w[r, k]
          }
        }
        if (over[r]) overlap = 1
      }
      if (total > ah) overlap = 1
      print "overlap", overlap + 0
    }')
  # shellcheck disable=SC2034 # read by the scripts that source this
  DEMO_OVERLAP=$(sed -n 's/^overlap //p' <<<"$placed")
  placed=$(grep -v '^overlap ' <<<"$placed")
  while read -r id x y; do
    if gui__managed; then
      # Gravity 1 (north-west): the position is the frame's outer corner.
      wmctrl -i -r "$id" -e "1,$x,$y,-1,-1"
    else
      xdotool windowmove "$id" "$x" "$y"
    fi
  done <<<"$placed"
  # In front in the order placed: later windows, and later rows, over earlier ones.
  while read -r id x y; do
    if gui__managed; then wmctrl -i -a "$id"; else xdotool windowraise "$id"; fi
  done <<<"$placed"
  DEMO_PLACED=$placed
}

demo_arrange() {
  local i id x y
  demo_place "${DEMO_WINDOWS[*]:0:4}" "${DEMO_WINDOWS[*]:4:3}" || return 1
  for i in "${!DEMO_WINDOWS[@]}"; do
    while read -r id x y; do
      [ "$id" != "${DEMO_WINDOWS[$i]}" ] || DEMO_PLACES[i]="$x $y"
    done <<<"$DEMO_PLACED"
  done
}

demo_restart_ended() {
  local i x y status=0 restarted=0
  for i in "${!DEMO_PIDS[@]}"; do
    lan__running "${DEMO_PIDS[$i]}" && continue
    wait "${DEMO_PIDS[$i]}" 2>/dev/null || true
    demo__start "$i"
    if ! DEMO_WINDOWS[i]=$(gui_window "${DEMO_PIDS[$i]}" "${DEMO_TITLES[$i]}"); then
      echo "demo: ${DEMO_PROGRAMS[$i]#NNC_} on ${DEMO_HOSTS[$i]} did not come back" >&2
      status=1
      continue
    fi
    if [ -n "${DEMO_PLACES[$i]:-}" ]; then
      read -r x y <<<"${DEMO_PLACES[$i]}"
      # Framed first, so that the position is the frame's.
      gui__managed && gui_frame_extents "${DEMO_WINDOWS[$i]}" 10 >/dev/null
      if gui__managed; then
        wmctrl -i -r "${DEMO_WINDOWS[$i]}" -e "1,$x,$y,-1,-1"
      else
        xdotool windowmove "${DEMO_WINDOWS[$i]}" "$x" "$y"
      fi
    fi
    echo "demo: ${DEMO_PROGRAMS[$i]#NNC_} on ${DEMO_HOSTS[$i]} had ended; started again"
    restarted=1
  done
  # The windows in front of a restarted one go in front again, in their order (which is the
  # order placed).
  if [ "$restarted" = 1 ]; then
    for i in "${!DEMO_WINDOWS[@]}"; do
      if gui__managed; then wmctrl -i -a "${DEMO_WINDOWS[$i]}"; else xdotool windowraise "${DEMO_WINDOWS[$i]}"; fi
    done
  fi
  # shellcheck disable=SC2034 # read by the scripts that source this
  DEMO_NODE_WINDOWS="${DEMO_WINDOWS[*]:0:3}"
  # shellcheck disable=SC2034
  DEMO_GAME_WINDOWS="${DEMO_WINDOWS[*]:3:3}"
  # shellcheck disable=SC2034
  DEMO_KESTRUNE_WINDOW=${DEMO_WINDOWS[6]}
  return "$status"
}

demo_close_windows() {
  local pid
  for pid in "${DEMO_PIDS[@]}"; do lan_stop "$pid" 3; done
  DEMO_PIDS=()
}
