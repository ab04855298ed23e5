# shellcheck shell=bash
# Driving the programs' real windows on an X display with keyboard and mouse, as a person would
# (xdotool), and taking their pictures (ImageMagick). Source after lan.sh; DISPLAY must be set.
#
#   gui_window PID TITLE_REGEX [TIMEOUT_S]   Prints the id of PID's visible window whose title
#                                            matches; 1 on timeout.
#   gui_window_gone PID TITLE_REGEX [TIMEOUT_S]   Waits until no such window is visible.
#   gui_click WIN TEMPLATE_W TEMPLATE_H X Y W H   Clicks the centre of a control given in dialog
#                                            units, scaled by the window's size in pixels over
#                                            the template's size in dialog units.
#   gui_type WIN TEXT                        Types TEXT into WIN's focused control.
#   gui_key WIN KEY...                       Sends keys (xdotool names: Return, Escape, Tab).
#   gui_move WIN X Y                         Moves the window (there is no window manager).
#   gui_shot WIN FILE                        Saves a picture of one window.
#   gui_frame_extents WIN [TIMEOUT_S]        "LEFT RIGHT TOP BOTTOM" of the frame a window
#                                            manager put around WIN, once it is there
#                                            (default 10 s; "0 0 0 0" after it with 0).
#   gui_frame_geometry WIN                   "X Y W H" of WIN's frame on the screen.
#   gui_shot_framed WIN FILE                 Saves a picture of WIN with its frame.
#   gui_unfocus                              Gives the keyboard to the root window: no window
#                                            is active, so no text cursor blinks in a picture.
#   gui_work_area                            "X Y W H" of the screen's work area (the window
#                                            manager's _NET_WORKAREA, else the whole screen).
#   gui_wm_start [HOST]                      Starts the window manager xfwm4 on DISPLAY, under
#                                            the host name HOST if given, with a session bus of
#                                            its own (for xfconf). Sets GUI_WM_PID.
#   gui_wm_wait                              Waits (15 s) for its check window: it runs.
#   gui_wm_stop                              Ends it and removes its check window's id.

gui_window() {
  local pid=$1 title=$2 timeout=${3:-20} id deadline
  deadline=$(( SECONDS + timeout ))
  while [ "$SECONDS" -lt "$deadline" ]; do
    id=$(xdotool search --all --onlyvisible --pid "$pid" --name "$title" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.2
  done
  echo "gui: no window '$title' of process $pid within ${timeout}s" >&2
  return 1
}

gui_window_gone() {
  local pid=$1 title=$2 timeout=${3:-20} deadline
  deadline=$(( SECONDS + timeout ))
  while [ "$SECONDS" -lt "$deadline" ]; do
    xdotool search --all --onlyvisible --pid "$pid" --name "$title" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  return 1
}

# Pixel size of a window: "WIDTH HEIGHT".
gui__size() {
  xdotool getwindowgeometry --shell "$1" | awk -F= '/^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print w, h}'
}

gui_click() {
  local win=$1 tw=$2 th=$3 x=$4 y=$5 w=$6 h=$7 size px py
  size=$(gui__size "$win")
  read -r px py < <(awk -v s="$size" -v tw="$tw" -v th="$th" -v x="$x" -v y="$y" -v w="$w" -v h="$h" \
    'BEGIN { split(s, p, " "); printf "%d %d\n", (x + w / 2) * p[1] / tw, (y + h / 2) * p[2] / th }')
  xdotool windowraise "$win"
  xdotool mousemove --window "$win" "$px" "$py" click 1
}

gui_type() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool type --delay 30 "$2"
}

gui_key() {
  local win=$1
  shift
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --delay 50 "$@"
}

gui_move() { xdotool windowmove "$1" "$2" "$3"; }

gui_shot() { import -display "$DISPLAY" -window "$1" "$2"; }

gui_frame_extents() {
  local win=$1 timeout=${2:-10} deadline extents
  deadline=$(( SECONDS + timeout ))
  while :; do
    extents=$(xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ',')
    [ -z "$extents" ] || { echo "$extents"; return 0; }
    if [ "$timeout" = 0 ]; then echo "0 0 0 0"; return 0; fi
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

gui_frame_geometry() {
  local win=$1 timeout=${2:-10} left right top bottom info x y w h
  read -r left right top bottom <<<"$(gui_frame_extents "$win" "$timeout")" || return 1
  info=$(xwininfo -id "$win") || return 1
  x=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
  w=$(awk '/Width:/ {print $NF}' <<<"$info")
  h=$(awk '/Height:/ {print $NF}' <<<"$info")
  echo "$(( x - left )) $(( y - top )) $(( w + left + right )) $(( h + top + bottom ))"
}

gui_shot_framed() {
  local x y w h
  read -r x y w h <<<"$(gui_frame_geometry "$1")" || return 1
  import -display "$DISPLAY" -window root -crop "${w}x${h}+${x}+${y}" +repage "$2"
}

gui_unfocus() {
  xdotool windowfocus --sync "$(xwininfo -root | awk '/Window id:/ {print $4}')" 2>/dev/null || true
}

gui__managed() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

gui_work_area() {
  local area=
  gui__managed && area=$(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= *//p' | tr -d ',' | awk '{print $1, $2, $3, $4}')
  [ -n "$area" ] || area=$(xwininfo -root | awk '/Width:/ {w = $NF} /Height:/ {h = $NF} END {print 0, 0, w, h}')
  echo "$area"
}

# xfwm4 adds "(on HOST)" to the title of a client whose WM_CLIENT_MACHINE is not its own host
# name; run under the programs' host name, it adds nothing.
gui_wm_start() {
  local host=${1:-} home="${LAN_DIR:-${TMPDIR:-/tmp}}/wm-home"
  local -a named=()
  mkdir -p "$home"
  # shellcheck disable=SC2016 # expanded by the inner shell
  [ -z "$host" ] || named=(unshare --uts -- sh -c 'hostname "$1"; shift; exec "$@"' wm "$host")
  HOME="$home" XDG_CONFIG_HOME="$home/.config" "${named[@]}" \
    dbus-run-session -- xfwm4 --compositor=off >>"$home/xfwm4.log" 2>&1 &
  GUI_WM_PID=$!
}

gui_wm_wait() {
  local deadline=$(( SECONDS + 15 ))
  until gui__managed; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.02
  done
}

gui_wm_stop() {
  local child
  [ -n "${GUI_WM_PID:-}" ] || return 0
  # The bus session's children: xfwm4 and the bus; the session itself ends with them.
  for child in $(ps -o pid= --ppid "$GUI_WM_PID" 2>/dev/null); do kill "$child" 2>/dev/null || true; done
  lan_stop "$GUI_WM_PID" 3
  GUI_WM_PID=
  xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null || true
}
