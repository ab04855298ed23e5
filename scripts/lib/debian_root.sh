# shellcheck shell=bash
# The Debian 12 root that the package's systemd tests boot: made once by debootstrap (minbase,
# with systemd) under the build folder and kept for later runs; before each test run the
# dependencies of the built packages are fetched into its apt cache, so that the tests
# themselves install the packages with no network. Both steps need the package registry: they
# run in the machine's own namespaces, before the tests enter their private ones, and run
# nothing of ours. The single package of version 1.0.0 (commit DEBIAN_ROOT_PREVIOUS_COMMIT), which
# the tests upgrade from, is built once from that commit's sources (compilers and cpack only).
#   debian_root_dir            prints the root's folder (NNC_DEBIAN_ROOT, else build/debian12-root)
#   debian_root_previous_dir   prints the folder of the previous package's .deb
#                              (NNC_DEBIAN_ROOT_PREVIOUS, else build/previous-package)
#   debian_root_make           makes the root when it is not there (about 2 minutes, once)
#   debian_root_build_previous builds the previous package when it is not there yet (once); it
#                              needs neither the root nor a build of ours, so it may run beside
#                              both
#   debian_root_fetch BUILD_DIR  builds BUILD_DIR's .debs with cpack, and the previous package
#                              when it is not there yet, and downloads whatever they need into
#                              the root's apt cache (nothing is installed)
# The root's two steps print one line saying why when they cannot be done, and return 1; a previous package
# that cannot be built is only said (the tests then leave out the upgrade from it).

DEBIAN_ROOT_SUITE=bookworm
DEBIAN_ROOT_PACKAGES=systemd,systemd-sysv,dbus,python3
# Written last by debian_root_make: a root without it is a debootstrap that did not finish.
DEBIAN_ROOT_MARK=.nnc-debian-root-complete
DEBIAN_ROOT_SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# The last commit whose build made one package, lan-noughts-crosses 1.0.0.
DEBIAN_ROOT_PREVIOUS_COMMIT=151c01b

debian_root_dir() { echo "${NNC_DEBIAN_ROOT:-$DEBIAN_ROOT_SOURCE/build/debian12-root}"; }
debian_root_previous_dir() { echo "${NNC_DEBIAN_ROOT_PREVIOUS:-$DEBIAN_ROOT_SOURCE/build/previous-package}"; }

# Builds the previous package from its commit's sources, once: git archive, a release build
# without tests or benchmarks, cpack. Its .deb is kept in debian_root_previous_dir.
debian_root_build_previous() {
  local out partial
  out=$(debian_root_previous_dir)
  compgen -G "$out/lan-noughts-crosses_*.deb" >/dev/null && return 0
  partial="$out.partial"
  rm -rf "$partial"
  mkdir -p "$partial/src"
  echo "building the previous package from commit $DEBIAN_ROOT_PREVIOUS_COMMIT (once)"
  if ! git -C "$DEBIAN_ROOT_SOURCE" archive "$DEBIAN_ROOT_PREVIOUS_COMMIT" | tar -x -C "$partial/src" ||
    ! cmake -S "$partial/src" -B "$partial/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNNC_WERROR=ON \
      -DNNC_BUILD_TESTS=OFF -DNNC_BUILD_BENCH=OFF >"$partial/build.log" 2>&1 ||
    ! cmake --build "$partial/build" -j "${NNC_BUILD_JOBS:-8}" >>"$partial/build.log" 2>&1 ||
    ! cpack --config "$partial/build/CPackConfig.cmake" -B "$partial/cpack" >>"$partial/build.log" 2>&1; then
    tail -n 5 "$partial/build.log" 2>/dev/null
    echo "the previous package could not be built from commit $DEBIAN_ROOT_PREVIOUS_COMMIT (log in $partial/build.log)"
    return 1
  fi
  mkdir -p "$out"
  cp "$partial"/cpack/lan-noughts-crosses_*.deb "$out/"
  rm -rf "$partial"
}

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
  local build=${1:?debian_root_fetch BUILD_DIR} root work deb group debs
  root=$(debian_root_dir)
  [ -f "$root/$DEBIAN_ROOT_MARK" ] || { echo "no Debian root at $root"; return 1; }
  work=$(mktemp -d)
  if ! cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
    tail -n 5 "$work/cpack.log"; rm -rf "$work"
    echo "cpack failed"
    return 1
  fi
  rm -rf "$root/root/fetch"
  mkdir -p "$root/root/fetch/new"
  cp "$work"/*.deb "$root/root/fetch/new/"
  rm -rf "$work"
  # The new packages together (one depends on the other), the previous one apart: it cannot be
  # installed beside them.
  local groups=("$(cd "$root/root/fetch/new" && printf '/root/fetch/new/%s ' *.deb)")
  if debian_root_build_previous; then
    mkdir -p "$root/root/fetch/previous"
    cp "$(debian_root_previous_dir)"/lan-noughts-crosses_*.deb "$root/root/fetch/previous/"
    groups+=("$(cd "$root/root/fetch/previous" && printf '/root/fetch/previous/%s ' *.deb)")
  fi
  # The lists from debootstrap age: read them again when the download finds a package gone.
  for group in "${groups[@]}"; do
    read -ra debs <<<"$group"
    chroot "$root" apt-get install -q -y --download-only "${debs[@]}" >/dev/null 2>&1 && continue
    chroot "$root" apt-get update -q >/dev/null 2>&1 || true
    if ! chroot "$root" apt-get install -q -y --download-only "${debs[@]}" >"$root/root/fetch.log" 2>&1; then
      tail -n 5 "$root/root/fetch.log"
      rm -rf "$root/root/fetch" "$root/root/fetch.log"
      for deb in "${debs[@]}"; do echo "apt could not fetch the dependencies of ${deb##*/}"; done
      return 1
    fi
  done
  rm -rf "$root/root/fetch" "$root/root/fetch.log"
}
