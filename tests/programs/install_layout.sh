#!/usr/bin/env bash
# `cmake --install` puts every program, the Directory Service stand-in, a .desktop entry and an
# icon for each program under the prefix, and each entry starts a program that is installed.
#   install_layout.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: install_layout.sh BUILD_DIR}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
[ -x "$prefix/bin/directory-service" ] || { echo "FAIL: bin/directory-service missing"; status=1; }
for program in Zantor Quillet Vorremund Kestrune; do
  entry="$prefix/share/applications/$program.desktop"
  [ -x "$prefix/bin/$program" ] || { echo "FAIL: bin/$program missing"; status=1; }
  [ -f "$prefix/share/icons/hicolor/scalable/apps/$program.svg" ] || { echo "FAIL: $program icon missing"; status=1; }
  [ -f "$entry" ] || { echo "FAIL: $program.desktop missing"; status=1; continue; }
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  icon_line=$(sed -n 's/^Icon=//p' "$entry")
  [ -x "$prefix/bin/${exec_line%% *}" ] || { echo "FAIL: $program.desktop starts '$exec_line', not installed"; status=1; }
  [ "$icon_line" = "$program" ] || { echo "FAIL: $program.desktop names icon '$icon_line'"; status=1; }
  grep -qx 'Type=Application' "$entry" || { echo "FAIL: $program.desktop is not an application entry"; status=1; }
done
[ "$status" = 0 ] && echo "install layout complete"
exit "$status"
