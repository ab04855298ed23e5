# shellcheck shell=bash
# The accessibility bus of a screen-reader test: a session bus of the test's own on a socket file
# (an abstract socket, dbus-daemon's default, would be out of reach of the programs in the hosts'
# network namespaces), and the AT-SPI bus launcher on it, which starts the accessibility bus and
# announces its address there and on the display's root window, where Qt and pyatspi look for
# it. Source after lan.sh, with DISPLAY set and the LAN initialised.
#
#   atspi_need                     SKIP (LAN_SKIP_CODE) without at-spi2-core and python3-pyatspi
#   atspi_bus_start                starts both; exports DBUS_SESSION_BUS_ADDRESS
#   atspi_screen_reader_on         tells the desktop a screen reader runs (org.a11y.Status), as
#                                  Orca does when it starts
#   ATSPI_PYTHON                   the python3 that has pyatspi

# Debian's python3 has pyatspi; another python3 first on PATH may not.
ATSPI_PYTHON=/usr/bin/python3
ATSPI_LAUNCHER=/usr/libexec/at-spi-bus-launcher

atspi_need() {
  if [ ! -x "$ATSPI_LAUNCHER" ] || ! "$ATSPI_PYTHON" -c 'import pyatspi' 2>/dev/null; then
    echo "SKIP: needs at-spi2-core and python3-pyatspi (apt-get install at-spi2-core python3-pyatspi)"
    exit "$LAN_SKIP_CODE"
  fi
}

atspi_bus_start() {
  local deadline
  cat >"$LAN_DIR/session-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$LAN_DIR/session-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  dbus-daemon --config-file="$LAN_DIR/session-bus.conf" --nofork >"$LAN_DIR/session-bus.log" 2>&1 &
  echo "$! session-bus" >>"$LAN_DIR/pids"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$LAN_DIR/session-bus"
  deadline=$(( SECONDS + 10 ))
  until [ -S "$LAN_DIR/session-bus" ]; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "FAIL: the session bus did not start"; cat "$LAN_DIR/session-bus.log"; return 1; }
    sleep 0.05
  done
  # Its settings in memory: no dconf service runs here to keep them.
  GSETTINGS_BACKEND=memory "$ATSPI_LAUNCHER" --launch-immediately >"$LAN_DIR/at-spi.log" 2>&1 &
  echo "$! at-spi-bus-launcher" >>"$LAN_DIR/pids"
  deadline=$(( SECONDS + 10 ))
  until xprop -root AT_SPI_BUS 2>/dev/null | grep -q unix:; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "FAIL: no accessibility bus"; cat "$LAN_DIR/at-spi.log"; return 1; }
    sleep 0.05
  done
}

atspi_screen_reader_on() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:ScreenReaderEnabled variant:boolean:true >/dev/null
}
