#!/usr/bin/env bash
# `cmake --install` puts every program, the daemons, the Directory Service stand-in, a .desktop
# entry and an icon for each window program, and the systemd units under the prefix; each entry
# starts a program that is installed, and each unit's ExecStart names the daemon where this
# install put it, for the package's prefix /usr and the hand install's /usr/local alike (both
# staged with DESTDIR, so the paths inside the files are the real ones). The install components
# split the files as the two packages do: "server" holds the daemons, the units and the
# daemons' pages and no executable that links a Qt or X library; "desktop" holds the window
# programs (Zantor and Vorremund as launchers without Qt in bin/, their window programs in
# lib/lan-noughts-crosses/), their entries, icons and pages; together they are the whole install.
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
  "zantor.service zantor-server"
  "vorremund.service vorremund-node"
)
daemons=(directory-service zantor-server vorremund-node)
window_programs=(Zantor Quillet Vorremund Kestrune)
# The file names of the libraries of the desktop stack.
desktop_library_regex='libQt|libX|libxcb|libGL|libEGL|libOpenGL|libfontconfig|libfreetype|libwayland'

for prefix in /usr /usr/local; do
  destdir="$stage${prefix//\//_}"
  DESTDIR=$destdir cmake --install "$build" --prefix "$prefix" >/dev/null
  root="$destdir$prefix"
  for daemon in "${daemons[@]}"; do
    [ -x "$root/bin/$daemon" ] || fail "$prefix: bin/$daemon missing"
  done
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
    # "systemctl reload" sends SIGHUP, on which the daemon rereads its key file.
    # shellcheck disable=SC2016 # systemd expands $MAINPID
    grep -qxF 'ExecReload=kill -HUP $MAINPID' "$file" || fail "$prefix: $unit has no ExecReload= sending SIGHUP"
  done
  [ "$status" = 0 ] && echo "ok: install under $prefix complete, units start $prefix/bin"
done
# --- Each component alone ----------------------------------------------------------------------
# files_of DIR: every file below DIR, as a path from DIR.
files_of() { (cd "$1" && find . -type f | sed 's#^\./##' | sort); }
whole="$stage/whole"
DESTDIR=$whole cmake --install "$build" --prefix /usr >/dev/null
for component in server desktop; do
  DESTDIR="$stage/$component" cmake --install "$build" --prefix /usr --component "$component" >/dev/null
done
server_files=$(files_of "$stage/server/usr")
desktop_files=$(files_of "$stage/desktop/usr")
both=$(comm -12 <(echo "$server_files") <(echo "$desktop_files") | grep -v '^share/doc/') || both=
[ -z "$both" ] || fail "in both components: $both"
missing=$(comm -23 <(files_of "$whole/usr") <(sort -u <(echo "$server_files"; echo "$desktop_files"))) || missing=
[ -z "$missing" ] || fail "in no component: $missing"
for row in \
  "server bin/directory-service bin/zantor-server bin/vorremund-node bin/lan-noughts-crosses-key lib/systemd/system/zantor.service share/man/man8/zantor-server.8.gz share/man/man8/lan-noughts-crosses-key.8.gz share/doc/lan-noughts-crosses-server/copyright" \
  "desktop bin/Zantor bin/Quillet bin/Vorremund bin/Kestrune share/applications/Zantor.desktop share/man/man1/Zantor.1.gz share/doc/lan-noughts-crosses/copyright"; do
  read -r component files <<<"$row"
  for file in $files; do
    [ -e "$stage/$component/usr/$file" ] || fail "component $component lacks $file"
  done
done
for program in "${window_programs[@]}"; do
  [ ! -e "$stage/server/usr/bin/$program" ] || fail "the server component holds the window program $program"
done
grep -q '^share/applications/\|^share/icons/' <<<"$server_files" && fail "the server component holds desktop entries or icons"
# No executable of the server component names a library of the desktop stack (readelf reads the
# file; nothing of ours runs).
for file in "$stage"/server/usr/bin/*; do
  needed=$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  if grep -qE "$desktop_library_regex" <<<"$needed"; then
    fail "server component: ${file##*/} links $needed"
  else
    echo "ok: server component: ${file##*/} links $needed"
  fi
done
# Zantor and Vorremund start as launchers without Qt; their window programs are on no PATH.
for program in Zantor Vorremund; do
  needed=$(readelf -d "$stage/desktop/usr/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  ! grep -qE "$desktop_library_regex" <<<"$needed" || fail "the launcher bin/$program links $needed"
  [ -x "$stage/desktop/usr/lib/lan-noughts-crosses/$program" ] || fail "no window program lib/lan-noughts-crosses/$program"
done
[ "$status" = 0 ] && echo "ok: the server and desktop components split the install, the server without Qt or X"

[ "$status" = 0 ] && echo "install layout complete"
exit "$status"
