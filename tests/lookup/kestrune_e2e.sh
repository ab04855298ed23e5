#!/usr/bin/env bash
# Runs Kestrune's window with the system resolver on one host of a simulated network, whose
# /etc/hosts names every host, with "hosts: files" and an empty resolv.conf.
#   tests/lookup/kestrune_e2e.sh TEST_BINARY
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
binary=$(realpath "$1")
export QT_QPA_PLATFORM=offscreen

# shellcheck source=../../scripts/lib/lan.sh
source "$root/scripts/lib/lan.sh"
lan_enter "$@"
lan_init kestrune
lan_up kestrel alder birch
lan_exec kestrel env \
  KESTRUNE_E2E_SELF=kestrel KESTRUNE_E2E_SELF_ADDR="$(lan_addr kestrel)" \
  KESTRUNE_E2E_PEER=birch KESTRUNE_E2E_PEER_ADDR="$(lan_addr birch)" \
  "$binary"
