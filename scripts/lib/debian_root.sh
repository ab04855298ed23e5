# shellcheck shell=bash
# The Debian 12 root that the package's systemd test boots: made once by debootstrap (minbase,
# with systemd) under the build folder and kept for later runs; before each test run the
# dependencies of the built package are fetched into its apt cache, so that the test itself
# installs the package with no network. Both steps need the package registry: they run in the
# machine's own namespaces, before the tests enter their private ones, and run nothing of ours.
#   debian_root_dir            prints the root's folder (NNC_DEBIAN_ROOT, else build/debian12-root)
#   debian_root_make           makes the root when it is not there (about 2 minutes, once)
#   debian_root_fetch BUILD_DIR  builds BUILD_DIR's .deb with cpack and downloads whatever it
#                              needs into the root's apt cache (nothing is installed)
# Both print one line saying why when they cannot do their step, and return 1.

DEBIAN_ROOT_SUITE=bookworm
DEBIAN_ROOT_PACKAGES=systemd,systemd-sysv,dbus,python3
# Written last by debian_root_make: a root without it is a debootstrap that did not finish.
DEBIAN_ROOT_MARK=.nnc-debian-root-complete
DEBIAN_ROOT_SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

debian_root_dir() { echo "${NNC_DEBIAN_ROOT:-$DEBIAN_ROOT_SOURCE/build/debian12-root}"; }

# The mirror this machine's apt uses, else Debian's own.
debian_root__mirror() {
  local mirror=
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources | grep -v security | head -n 1)
  fi
  echo "${mirror:-http://deb.debian.org/debian}"
}

debian_root_make() {
  local root partial
  root=$(debian_root_dir)
  [ ! -f "$root/$DEBIAN_ROOT_MARK" ] || return 0
  if [ "$(id -u)" -ne 0 ]; then echo "making the Debian root needs root (debootstrap)"; return 1; fi
  command -v debootstrap >/dev/null || { echo "debootstrap is not installed"; return 1; }
  partial="$root.partial"
  rm -rf "$partial" "$root"
  mkdir -p "$(dirname "$root")"
  echo "making the Debian 12 root $root (debootstrap, about 2 minutes, once)"
  if ! debootstrap --variant=minbase --include="$DEBIAN_ROOT_PACKAGES" "$DEBIAN_ROOT_SUITE" "$partial" \
    "$(debian_root__mirror)" >"$partial.log" 2>&1; then
    tail -n 5 "$partial.log"
    echo "debootstrap failed (log in $partial.log)"
    return 1
  fi
  rm -f "$partial.log"
  touch "$partial/$DEBIAN_ROOT_MARK"
  mv "$partial" "$root"
}

debian_root_fetch() {
  local build=${1:?debian_root_fetch BUILD_DIR} root work deb
  root=$(debian_root_dir)
  [ -f "$root/$DEBIAN_ROOT_MARK" ] || { echo "no Debian root at $root"; return 1; }
  work=$(mktemp -d)
  if ! cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
    tail -n 5 "$work/cpack.log"; rm -rf "$work"
    echo "cpack failed"
    return 1
  fi
  deb=$(ls "$work"/*.deb)
  cp "$deb" "$root/root/fetch.deb"
  rm -rf "$work"
  # The lists from debootstrap age: read them again when the download finds a package gone.
  if ! chroot "$root" apt-get install -q -y --download-only /root/fetch.deb >/dev/null 2>&1; then
    chroot "$root" apt-get update -q >/dev/null 2>&1 || true
    if ! chroot "$root" apt-get install -q -y --download-only /root/fetch.deb >"$root/root/fetch.log" 2>&1; then
      tail -n 5 "$root/root/fetch.log"
      rm -f "$root/root/fetch.deb"
      echo "apt could not fetch the package's dependencies"
      return 1
    fi
  fi
  rm -f "$root/root/fetch.deb" "$root/root/fetch.log"
}
