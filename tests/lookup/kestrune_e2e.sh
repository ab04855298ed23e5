#!/usr/bin/env bash
# Runs Kestrune's window with the system resolver on one host of a simulated network, whose
# /etc/hosts names every host, with "hosts: files" and an empty resolv.conf. Twice: once with the
# network's own hosts file, once with a hosts file that gives this host a fully qualified
# official name and two addresses, the first of which does not sort first.
#   tests/lookup/kestrune_e2e.sh TEST_BINARY
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
binary=$(realpath "$1")
export QT_QPA_PLATFORM=offscreen

lan_lib="$root/scripts/lib/lan.sh"
# shellcheck source=../../scripts/lib/lan.sh
source "$lan_lib"
lan_enter "$@"
lan_init kestrune
lan_up kestrel alder birch

echo "== one address, the network's hosts file"
lan_exec kestrel env \
  KESTRUNE_E2E_SELF=kestrel KESTRUNE_E2E_OFFICIAL=kestrel \
  KESTRUNE_E2E_SELF_ADDRS="$(lan_addr kestrel)" \
  KESTRUNE_E2E_PEER=birch KESTRUNE_E2E_PEER_ADDR="$(lan_addr birch)" \
  "$binary"

echo "== two addresses in the resolver's order"
multi="$LAN_DIR/kestrel-multi.hosts"
{
  printf '127.0.0.1\tlocalhost\n'
  printf '192.168.50.9\tkestrel.lan.example kestrel\n'
  printf '%s\tkestrel.lan.example kestrel\n' "$(lan_addr kestrel)"
  printf '%s\talder\n%s\tbirch\n' "$(lan_addr alder)" "$(lan_addr birch)"
} >"$multi"
# The host's mount namespace is its own, so this binding is seen by this run only.
lan_exec kestrel sh -c 'mount --bind "$1" /etc/hosts && shift && exec "$@"' sh "$multi" env \
  KESTRUNE_E2E_SELF=kestrel KESTRUNE_E2E_OFFICIAL=kestrel.lan.example \
  KESTRUNE_E2E_SELF_ADDRS="192.168.50.9 $(lan_addr kestrel)" \
  KESTRUNE_E2E_PEER=alder KESTRUNE_E2E_PEER_ADDR="$(lan_addr alder)" \
  "$binary"
