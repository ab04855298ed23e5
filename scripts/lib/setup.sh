# shellcheck shell=bash
# Set-up shared by the scripts: the Debian packages the project needs, installed when missing,
# and the one way to build a CMake preset.
#   setup_install_packages     apt-get installs whatever of SETUP_PACKAGES is missing
#   setup_prepare_build_dir PRESET  makes build/PRESET fit for the presets' generator
#   setup_jobs                 prints how many jobs builds and test runs use: NNC_JOBS when set,
#                              else the number of processors, at most SETUP_MAX_JOBS
#   setup_configure PRESET     configures build/PRESET (its log in build/PRESET.configure.log,
#                              shown when it fails)
#   setup_build PRESET [TARGET...]  configures build/PRESET and builds it, or only the TARGETs;
#                              the presets make every compiler warning an error, whichever
#                              script builds, so switching scripts rebuilds nothing

SETUP_PACKAGES=(build-essential cmake ninja-build qt6-base-dev libgl1-mesa-dev libgtest-dev libgmock-dev
  libxcb1-dev libsystemd-dev libsodium-dev pkg-config googletest libbenchmark-dev fonts-dejavu-core iproute2 util-linux procps xvfb xdotool x11-apps
  x11-utils imagemagick tcpdump clang libclang-rt-14-dev python3 shellcheck clang-format
  pandoc man-db lintian desktop-file-utils systemd librsvg2-bin xfwm4 wmctrl dbus debootstrap
  systemd-container at-spi2-core python3-pyatspi gir1.2-atspi-2.0 iputils-arping)

setup__say() { printf '== %s\n' "$*"; }

setup__as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    return 1
  fi
}

setup_install_packages() {
  if ! command -v dpkg-query >/dev/null; then
    setup__say "not a Debian system: cannot check packages; the build needs: ${SETUP_PACKAGES[*]}"
    return 0
  fi
  local missing=() p
  for p in "${SETUP_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
  done
  [ "${#missing[@]}" -gt 0 ] || return 0
  setup__say "installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null; then
    echo "missing packages and neither root nor sudo to install them:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    return 1
  fi
  setup__as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null &&
    setup__as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" </dev/null
}

SETUP_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# A build tree made with another generator cannot be reused: it is configured again.
setup_prepare_build_dir() {
  local dir="$SETUP_ROOT/build/$1"
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
    setup__say "$1: build tree made with another generator, configuring it again"
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
}

SETUP_MAX_JOBS=16

setup_jobs() {
  local jobs=${NNC_JOBS:-}
  [ -n "$jobs" ] || jobs=$(nproc 2>/dev/null || echo 2)
  [ "$jobs" -le "$SETUP_MAX_JOBS" ] || jobs=$SETUP_MAX_JOBS
  echo "$jobs"
}

setup_configure() {
  local preset=$1 root=$SETUP_ROOT log
  log="$root/build/$preset.configure.log"
  setup_prepare_build_dir "$preset"
  mkdir -p "$root/build"
  setup__say "$preset: configure"
  (cd "$root" && cmake --preset "$preset" >"$log" 2>&1) ||
    { cat "$log" >&2; return 1; }
}

setup_build() {
  local preset=$1 root=$SETUP_ROOT jobs targets=()
  shift
  [ "$#" -eq 0 ] || targets=(--target "$@")
  jobs=$(setup_jobs)
  setup_configure "$preset" || return 1
  setup__say "$preset: build (-j$jobs)"
  (cd "$root" && cmake --build --preset "$preset" -j "$jobs" "${targets[@]}")
}
