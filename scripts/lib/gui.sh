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
#   gui_frame_extents WIN                    "LEFT RIGHT TOP BOTTOM" of the frame a window
#                                            manager put around WIN, once it is there (10 s).
#   gui_frame_geometry WIN                   "X Y W H" of WIN's frame on the screen.
#   gui_shot_framed WIN FILE                 Saves a picture of WIN with its frame.
#   gui_unfocus                              Gives the keyboard to the root window: no window
#                                            is active, so no text cursor blinks in a picture.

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
  local win=$1 deadline=$(( SECONDS + 10 )) extents
  while [ "$SECONDS" -lt "$deadline" ]; do
    extents=$(xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ',')
    [ -z "$extents" ] || { echo "$extents"; return 0; }
    sleep 0.1
  done
  return 1
}

gui_frame_geometry() {
  local win=$1 left right top bottom info x y w h
  read -r left right top bottom <<<"$(gui_frame_extents "$win")" || return 1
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
