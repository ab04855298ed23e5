#!/usr/bin/env bash
# The configure step stops, naming the Debian package to install, when a tool that a packaged
# feature needs is missing, and goes on without the feature only when it is turned off, saying
# so. The tool is hidden from CMake by a non-executable file mounted over it in a private mount
# namespace; CMake runs nothing of the project.
#   configure_tools.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "${1:?usage: configure_tools.sh SOURCE_DIR}" && pwd)
skip_code=77
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/not-a-program"
chmod 644 "$work/not-a-program"

unshare_args=(--mount)
[ "$(id -u)" -eq 0 ] || unshare_args=(--user --map-root-user --mount)
unshare "${unshare_args[@]}" true 2>/dev/null || { echo "SKIP: no private mount namespace here"; exit "$skip_code"; }

# Configures the project into a fresh folder with TOOL hidden; prints CMake's output.
configure_without() {
  local tool=$1 path
  shift
  path=$(command -v "$tool") || { echo "SKIP: $tool is not installed, nothing to hide"; exit "$skip_code"; }
  rm -rf "$work/build"
  # shellcheck disable=SC2016 # expanded by the inner shell
  unshare "${unshare_args[@]}" sh -c 'mount --bind "$0" "$1" && shift && exec "$@"' \
    "$work/not-a-program" "$path" cmake -S "$source_dir" -B "$work/build" -G Ninja \
    -DNNC_BUILD_TESTS=OFF -DNNC_BUILD_BENCH=OFF "$@" 2>&1
}

status=0
# The tool, the Debian package that has it, and the option that turns its feature off.
for row in "pandoc pandoc NNC_MANUAL_PAGES" "rsvg-convert librsvg2-bin NNC_WINDOW_ICONS"; do
  read -r tool package option <<<"$row"
  if output=$(configure_without "$tool"); then
    echo "FAIL: configure without $tool succeeded"; status=1
  elif ! tr -s ' \n' ' ' <<<"$output" | grep -q "install the Debian package $package .*-D$option=OFF"; then
    echo "FAIL: configure without $tool does not name $package and -D$option=OFF:"; echo "$output" | tail -n 8; status=1
  else
    echo "ok: configure without $tool stops and names $package and -D$option=OFF"
  fi
  if ! output=$(configure_without "$tool" "-D$option=OFF"); then
    echo "FAIL: configure without $tool and with -D$option=OFF failed:"; echo "$output" | tail -n 8; status=1
  elif ! grep -q "($option=OFF)" <<<"$output"; then
    echo "FAIL: configure with -D$option=OFF does not say the feature is off"; status=1
  else
    echo "ok: configure without $tool and with -D$option=OFF goes on and says so"
  fi
done
exit "$status"
