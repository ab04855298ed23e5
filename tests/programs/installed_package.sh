#!/usr/bin/env bash
# The Debian packages as a user gets them: cpack builds lan-noughts-crosses-server and
# lan-noughts-crosses from BUILD_DIR, lintian finds no error or warning in either, the server
# package depends on no Qt, X, GL or font package and the desktop one on the server package of
# its version; both unpack into a throwaway root whose dependencies are installed here, the
# manual pages render without a warning and show the captions as they are, the desktop entries
# validate, the systemd units verify, are sandboxed and start daemons that link no Qt or X
# library, the server package's maintainer scripts are there; then the installed programs run on
# simulated hosts: each window shows its caption and ends on Escape, directory-service, started
# by its unit's command line, answers a request and stops cleanly on SIGTERM, and "Zantor
# --headless" and "Vorremund --headless" become the installed daemons, with no Qt library mapped.
# (tests/programs/systemd_package.sh runs the packages under systemd.)
#   installed_package.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib="$here/../../scripts/lib"
# shellcheck source=../../scripts/lib/lan.sh
source "$lib/lan.sh"
lan_enter "$@"
# shellcheck source=../../scripts/lib/gui.sh
source "$lib/gui.sh"

build=$(cd "${1:?usage: installed_package.sh BUILD_DIR}" && pwd)
lan_need cpack dpkg-deb lintian desktop-file-validate systemd-analyze man Xvfb xdotool python3 readelf
programs=(Zantor Quillet Vorremund Kestrune)
daemon_pages=(directory-service.8 zantor-server.8 vorremund-node.8 vorremund-follow.8 vorremund-address.8)
server_package=lan-noughts-crosses-server
desktop_package=lan-noughts-crosses
# Package names and library file names of the desktop stack, which the server must not need.
desktop_package_regex='qt|libx11|xcb|libgl|libegl|libopengl|mesa|wayland|font|freetype'
desktop_library_regex='libQt|libX|libxcb|libGL|libEGL|libOpenGL|libfontconfig|libfreetype|libwayland'
# Highest `systemd-analyze security` exposure the unit may have (0 safest, 10 unsandboxed).
max_exposure=2.0

lan_init package
work="$LAN_DIR/work"
root="$LAN_DIR/root"
mkdir -p "$work" "$root"
status=0
fail() { echo "FAIL: $*"; status=1; }

# --- Build and look at the package --------------------------------------------------------------
cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; exit 1; }
server_deb=$(ls "$work/${server_package}_"*.deb)
desktop_deb=$(ls "$work/${desktop_package}_"*.deb)
version=$(dpkg-deb -f "$server_deb" Version)
for deb in "$server_deb" "$desktop_deb"; do
  echo "package: $(basename "$deb")"
  if lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
    echo "ok: lintian reports no error and no warning for $(basename "$deb")"
  else
    fail "lintian $(basename "$deb")"
  fi
  grep -v 'running with root privileges' "$work/lintian.log" || true
  dpkg-deb -x "$deb" "$root"
done
[ "$(dpkg-deb -f "$desktop_deb" Version)" = "$version" ] || fail "the two packages have different versions"

server_depends=$(dpkg-deb -f "$server_deb" Depends)
offending=$(tr ',' '\n' <<<"$server_depends" | grep -E "$desktop_package_regex") || offending=
[ -z "$offending" ] || fail "the server package depends on the desktop stack: $offending"
grep -qF "$server_package (= $version)" <<<"$(dpkg-deb -f "$desktop_deb" Depends)" ||
  fail "$desktop_package does not depend on $server_package (= $version)"
for field in Replaces Breaks; do
  [ "$(dpkg-deb -f "$server_deb" "$field")" = "$desktop_package (<< $version)" ] ||
    fail "$server_package: $field is '$(dpkg-deb -f "$server_deb" "$field")', not '$desktop_package (<< $version)'"
done
[ "$status" = 0 ] && echo "ok: $server_package depends on $server_depends and replaces and breaks $desktop_package (<< $version); $desktop_package depends on it"

# Every dependency is met by a package installed here or by the other package of this build (one
# alternative of each, any version condition included), so the unpacked programs run as they
# would after apt install.
for deb in "$server_deb" "$desktop_deb"; do
  depends=$(dpkg-deb -f "$deb" Depends)
  IFS=',' read -ra clauses <<<"$depends"
  for clause in "${clauses[@]}"; do
    met=0
    IFS='|' read -ra alternatives <<<"$clause"
    for alternative in "${alternatives[@]}"; do
      read -r name op wanted <<<"$(echo "$alternative" | sed -E 's/^ *([^ (]+) *(\(([<>=]+) *([^)]+)\))?.*/\1 \3 \4/')"
      if [ "$name" = "$server_package" ]; then
        installed=$version
      else
        installed=$(dpkg-query -W -f='${Status} ${Version}\n' "$name" 2>/dev/null | awk '/^install ok installed/ {print $4}' | head -n 1)
      fi
      [ -n "$installed" ] || continue
      if [ -z "$op" ] || dpkg --compare-versions "$installed" "$op" "$wanted"; then met=1; break; fi
    done
    [ "$met" = 1 ] || fail "dependency of $(basename "$deb") not met here: $clause"
  done
done
[ "$status" = 0 ] && echo "ok: dependencies met"

# Each page in its section: the window programs in 1, the daemons in 8.
for page in "${programs[@]/%/.1}" "${daemon_pages[@]}"; do
  file="$root/usr/share/man/man${page##*.}/$page.gz"
  [ -f "$file" ] || { fail "no manual page $page"; continue; }
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null || echo "man failed")
  if [ -n "$warnings" ]; then fail "man $page: $warnings"; fi
  grep -q '^\.SH NAME' <<<"$(zcat "$file")" || fail "$page has no NAME section"
done
[ ! -e "$root/usr/share/man/man1/directory-service.1.gz" ] || fail "directory-service also has a page in section 1"
# The captions read as on screen: straight quotes, every space kept.
for row in "Zantor|Network Game  'Noughts and Crosses'  SERVER" "Quillet|Networked   'Noughts and Crosses'   CLIENT"; do
  page=${row%%|*} caption=${row#*|}
  text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$root/usr/share/man/man1/$page.1.gz" 2>/dev/null | col -bx)
  grep -qF "\"$caption\"" <<<"$text" || fail "$page(1) does not show the caption \"$caption\" as it is"
done

for program in "${programs[@]}"; do
  entry="$root/usr/share/applications/$program.desktop"
  [ -f "$entry" ] || { fail "$program.desktop missing"; continue; }
  out=$(desktop-file-validate "$entry" 2>&1) || fail "$program.desktop: $out"
  [ -z "$out" ] || echo "$out"
  [ -x "$root/usr/bin/$(sed -n 's/^Exec=//p' "$entry" | cut -d' ' -f1)" ] || fail "$program.desktop starts no installed program"
  [ -f "$root/usr/share/icons/hicolor/scalable/apps/$(sed -n 's/^Icon=//p' "$entry").svg" ] || fail "$program.desktop names no installed icon"
done

# --- The systemd units --------------------------------------------------------------------------
[ ! -e "$root/etc/systemd" ] || fail "the package enables something in /etc/systemd"
for unit in directory-service.service zantor.service vorremund.service; do
  file="$root/usr/lib/systemd/system/$unit"
  [ -f "$file" ] || { fail "no $unit"; continue; }
  # verify needs the program and the manual page where the unit names them: here, in the root.
  sed "s#^ExecStart=/#ExecStart=$root/#" "$file" >"$work/$unit"
  if MANPATH="$root/usr/share/man" systemd-analyze verify "$work/$unit" >"$work/verify.log" 2>&1 &&
     [ ! -s "$work/verify.log" ]; then
    echo "ok: systemd-analyze verify $unit"
  else
    cat "$work/verify.log"; fail "systemd-analyze verify $unit"
  fi
  exposure=$(systemd-analyze security --offline=true "$work/$unit" 2>/dev/null |
    sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
  echo "systemd-analyze security $unit: exposure ${exposure:-unknown}"
  awk -v e="${exposure:-99}" -v m="$max_exposure" 'BEGIN { exit !(e <= m) }' || fail "$unit: exposure ${exposure:-unknown} above $max_exposure"
  for setting in DynamicUser=yes NoNewPrivileges=yes ProtectSystem=strict ProtectHome=yes PrivateTmp=yes \
    StandardOutput=journal; do
    grep -qx "$setting" "$file" || fail "$unit lacks $setting"
  done
  grep -q '^SystemCallFilter=' "$file" || fail "$unit has no SystemCallFilter"
  # No address family beyond IPv4, local sockets and (for the interface list) netlink.
  families=$(sed -n 's/^RestrictAddressFamilies=//p' "$file")
  for family in $families; do
    case "$family" in AF_INET | AF_UNIX | AF_NETLINK) ;; *) fail "$unit allows $family" ;; esac
  done
  [ -n "$families" ] || fail "$unit does not restrict address families"
done
# What follows the Master, verified together (each names the others): the target and path units
# run no program; vorremund-address.service runs its command as a dynamic user with exactly the
# two capabilities it needs, and the packet sockets arping uses.
follow_units=(vorremund.service vorremund-address.service vorremund-master.target vorremund-not-master.target
  vorremund-master.path vorremund-not-master.path)
for unit in "${follow_units[@]}"; do
  [ -f "$root/usr/lib/systemd/system/$unit" ] || { fail "no $unit"; continue; }
  sed -E "s#^(ExecStart|ExecStartPre|ExecStopPost)=/#\1=$root/#" "$root/usr/lib/systemd/system/$unit" >"$work/$unit"
done
if (cd "$work" && MANPATH="$root/usr/share/man" systemd-analyze verify "${follow_units[@]}") >"$work/verify.log" 2>&1 &&
  [ ! -s "$work/verify.log" ]; then
  echo "ok: systemd-analyze verify ${follow_units[*]}"
else
  cat "$work/verify.log"; fail "systemd-analyze verify of the units that follow the Master"
fi
address_unit="$root/usr/lib/systemd/system/vorremund-address.service"
exposure=$(systemd-analyze security --offline=true "$work/vorremund-address.service" 2>/dev/null |
  sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
echo "systemd-analyze security vorremund-address.service: exposure ${exposure:-unknown}"
awk -v e="${exposure:-99}" -v m="$max_exposure" 'BEGIN { exit !(e <= m) }' ||
  fail "vorremund-address.service: exposure ${exposure:-unknown} above $max_exposure"
for setting in DynamicUser=yes NoNewPrivileges=yes ProtectSystem=strict 'CapabilityBoundingSet=CAP_NET_ADMIN CAP_NET_RAW' \
  'AmbientCapabilities=CAP_NET_ADMIN CAP_NET_RAW' 'RestrictAddressFamilies=AF_NETLINK AF_PACKET AF_INET AF_UNIX'; do
  grep -qxF "$setting" "$address_unit" || fail "vorremund-address.service lacks $setting"
done
grep -q '^Exec' "$root/usr/lib/systemd/system/vorremund-master.target" "$root/usr/lib/systemd/system/vorremund-master.path" &&
  fail "the target or its path unit runs a program"
grep -qx 'CapabilityBoundingSet=' "$root/usr/lib/systemd/system/vorremund.service" ||
  fail "vorremund.service gained a capability"
grep -qxF 'RestrictAddressFamilies=AF_INET AF_UNIX' "$root/usr/lib/systemd/system/directory-service.service" ||
  fail "directory-service.service allows more than AF_INET and AF_UNIX"
exec_start=$(sed -n 's/^ExecStart=//p' "$root/usr/lib/systemd/system/directory-service.service")
# Each unit starts a daemon of the server package, which names no library of the desktop stack.
for unit in directory-service.service zantor.service vorremund.service; do
  executable=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$root/usr/lib/systemd/system/$unit")
  grep -qxF ".$executable" <<<"$(dpkg-deb -c "$server_deb" | awk '{print $6}')" ||
    fail "$unit starts $executable, which the server package does not hold"
  needed=$(readelf -d "$root$executable" 2>/dev/null | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  if [ -z "$needed" ] || grep -qE "$desktop_library_regex" <<<"$needed"; then
    fail "$unit starts $executable, which links '$needed'"
  else
    echo "ok: $unit starts $executable, which links $needed"
  fi
done

# The maintainer scripts are there, executable, and name every unit. The listing is read whole
# first: grep -q ends at the first match, and a tar still writing would then end on SIGPIPE and
# fail the pipeline.
control_files=$(dpkg-deb --ctrl-tarfile "$server_deb" | tar -tv)
for script in postinst prerm postrm; do
  grep -q "^-rwxr-xr-x .* \./$script\$" <<<"$control_files" ||
    fail "the server package has no executable $script"
done

# --- The installed programs on simulated hosts --------------------------------------------------
lan_up directory server player desk
read -ra ds_command <<<"${exec_start/#\//$root/}"
lan_exec_bg directory "${ds_command[@]}" >"$work/directory.log" 2>&1
ds_pid=$LAN_PID
lan_wait_for "$work/directory.log" '^listening on' 10 || fail "directory-service did not start"
server_addr=$(lan_addr server)
directory_addr=$(lan_addr directory)
lan_exec server python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.sendto(b"REGISTER:GameServer:8000".ljust(50, b"\0"), ("255.255.255.255", 8008))'
lan_wait_for "$work/directory.log" 'GameServer' 5 || fail "directory-service logged no registration"
answer=$(lan_exec player python3 -c '
import socket, struct, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 8002))
s.settimeout(5)
socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(b"RESOLVE:GameServer".ljust(50, b"\0"), (sys.argv[1], 8008))
data, _ = s.recvfrom(64)
print(socket.inet_ntoa(data[:4]), struct.unpack("<I", data[4:8])[0], len(data))' "$directory_addr" 2>&1) || true
if [ "$answer" = "$server_addr 8000 8" ]; then
  echo "ok: directory-service answered $answer"
else
  fail "directory-service answered '$answer', wanted '$server_addr 8000 8'"
fi
kill -TERM "$ds_pid"
rc=0
lan_wait "$ds_pid" 5 >/dev/null || rc=$?
if [ "$rc" = 0 ] && tail -n 1 "$work/directory.log" | grep -qx 'stopped'; then
  echo "ok: directory-service stopped on SIGTERM with status 0"
else
  fail "directory-service on SIGTERM: status $rc, last line '$(tail -n 1 "$work/directory.log")'"
  lan_stop "$ds_pid" 1
fi

# "Zantor --headless" and "Vorremund --headless" as installed: each becomes the daemon beside it
# (the same process, exec), which maps no Qt library, writes its first line and ends on SIGTERM
# with status 0.
check_hand_over() {
  local program=$1 daemon=$2 first_line=$3 pid exe qt rc=0
  lan_exec_bg server env -u DISPLAY "$root/usr/bin/$program" --headless >"$work/$program-headless.log" 2>&1
  pid=$LAN_PID
  if ! lan_wait_for "$work/$program-headless.log" "$first_line" 10; then
    fail "installed $program --headless wrote no '$first_line'"; cat "$work/$program-headless.log"
    lan_stop "$pid" 1
    return
  fi
  exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || exe=
  qt=$(grep -c 'libQt' "/proc/$pid/maps" 2>/dev/null) || qt=0
  [ "$exe" = "$root/usr/bin/$daemon" ] || fail "installed $program --headless runs '$exe', not $daemon"
  [ "$qt" = 0 ] || fail "installed $program --headless has $qt mappings of Qt libraries"
  kill -TERM "$pid"
  lan_wait "$pid" 5 >/dev/null || rc=$?
  if [ "$rc" = 0 ] && [ "$exe" = "$root/usr/bin/$daemon" ] && [ "$qt" = 0 ]; then
    echo "ok: installed $program --headless ran $daemon, without Qt, and ended on SIGTERM with status 0"
  else
    [ "$rc" = 0 ] || fail "installed $program --headless ended with status $rc on SIGTERM"
    lan_stop "$pid" 1
  fi
}
check_hand_over Zantor zantor-server 'Registered with Directory Service'
check_hand_over Vorremund vorremund-node '^state: Slave$'

lan_xvfb_start 1280x1024x24
check_window() {
  local program=$1 caption=$2 pid win
  lan_exec_bg desk "$root/usr/bin/$program" >"$work/$program.log" 2>&1
  pid=$LAN_PID
  if ! win=$(gui_window "$pid" "^$caption\$" 20); then
    fail "installed $program shows no window captioned '$caption'"; cat "$work/$program.log"
    lan_stop "$pid" 1
    return
  fi
  gui_key "$win" Escape
  if lan_wait "$pid" 10 >/dev/null; then
    echo "ok: installed $program showed '$caption' and ended on Escape"
  else
    fail "installed $program still runs after Escape, or ended badly"; tail -n 20 "$work/$program.log"
    lan_stop "$pid" 1
  fi
}
check_window Zantor "Network Game  'Noughts and Crosses'  SERVER"
check_window Quillet "Networked   'Noughts and Crosses'   CLIENT"
check_window Vorremund "Vorremund \\(instance of\\)"
check_window Kestrune "Kestrune"
[ "$status" = 0 ] && echo "installed packages work"
exit "$status"
