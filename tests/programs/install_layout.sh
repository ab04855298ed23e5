#!/usr/bin/env bash
# `cmake --install` puts every program, the Directory Service stand-in, a .desktop entry and an
# icon for each program, and the systemd units under the prefix; each entry starts a program
# that is installed, and each unit's ExecStart names the program where this install put it, for
# the package's prefix /usr and the hand install's /usr/local alike (both staged with DESTDIR,
# so the paths inside the files are the real ones).
#   install_layout.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: install_layout.sh BUILD_DIR}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

# The unit, the program its ExecStart starts, and the arguments it starts it with.
units=(
  "directory-service.service directory-service"
  "zantor.service Zantor --headless"
  "vorremund.service Vorremund --headless"
)

for prefix in /usr /usr/local; do
  destdir="$stage${prefix//\//_}"
  DESTDIR=$destdir cmake --install "$build" --prefix "$prefix" >/dev/null
  root="$destdir$prefix"
  [ -x "$root/bin/directory-service" ] || fail "$prefix: bin/directory-service missing"
  for program in Zantor Quillet Vorremund Kestrune; do
    entry="$root/share/applications/$program.desktop"
    [ -x "$root/bin/$program" ] || fail "$prefix: bin/$program missing"
    [ -f "$root/share/icons/hicolor/scalable/apps/$program.svg" ] || fail "$prefix: $program icon missing"
    [ -f "$entry" ] || { fail "$prefix: $program.desktop missing"; continue; }
    exec_line=$(sed -n 's/^Exec=//p' "$entry")
    icon_line=$(sed -n 's/^Icon=//p' "$entry")
    [ -x "$root/bin/${exec_line%% *}" ] || fail "$prefix: $program.desktop starts '$exec_line', not installed"
    [ "$icon_line" = "$program" ] || fail "$prefix: $program.desktop names icon '$icon_line'"
    grep -qx 'Type=Application' "$entry" || fail "$prefix: $program.desktop is not an application entry"
  done
  for row in "${units[@]}"; do
    read -r unit program arguments <<<"$row"
    file="$root/lib/systemd/system/$unit"
    [ -f "$file" ] || { fail "$prefix: $unit missing"; continue; }
    exec_start=$(sed -n 's/^ExecStart=//p' "$file")
    want="$prefix/bin/$program${arguments:+ $arguments}"
    [ "$exec_start" = "$want" ] || fail "$prefix: $unit has ExecStart=$exec_start, wanted $want"
    [ -x "$destdir${exec_start%% *}" ] || fail "$prefix: $unit starts ${exec_start%% *}, not installed"
  done
  [ "$status" = 0 ] && echo "ok: install under $prefix complete, units start $prefix/bin"
done
[ "$status" = 0 ] && echo "install layout complete"
exit "$status"
