#!/usr/bin/env bash
# Each shipped program starts on a simulated host, shows its window with its caption, and ends
# when Escape is pressed in it (the destruction hook runs and the process exits), having written
# nothing: no Qt warning either. The test drops the runtime directory that the private namespaces
# give it, as a root shell (sudo scripts/lan exec) has none, so the host's own must serve.
#   escape_ends.sh      (NNC_ZANTOR, NNC_QUILLET, NNC_VORREMUND, NNC_KESTRUNE: the programs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lib="$here/../../scripts/lib"
# shellcheck source=../../scripts/lib/lan.sh
source "$lib/lan.sh"
lan_enter "$@"
unset XDG_RUNTIME_DIR
# shellcheck source=../../scripts/lib/gui.sh
source "$lib/gui.sh"

: "${NNC_ZANTOR:?set by ctest (nnc_add_e2e)}" "${NNC_QUILLET:?set by ctest (nnc_add_e2e)}" "${NNC_VORREMUND:?set by ctest (nnc_add_e2e)}" "${NNC_KESTRUNE:?set by ctest (nnc_add_e2e)}"
lan_need Xvfb xdotool
lan_init escape
lan_up desk
lan_xvfb_start 1280x1024x24

status=0
check() {
  local program=$1 caption=$2 pid win binary="NNC_${1^^}"
  lan_exec_bg desk "${!binary}" >"$LAN_DIR/$program.log" 2>&1
  pid=$LAN_PID
  if ! win=$(gui_window "$pid" "^$caption\$" 20); then
    echo "FAIL: $program shows no window captioned '$caption'"; cat "$LAN_DIR/$program.log"; status=1
    lan_stop "$pid" 1
    return
  fi
  gui_key "$win" Escape
  if lan_wait "$pid" 10 >/dev/null; then
    echo "ok: $program ($caption) ended on Escape"
    if [ -s "$LAN_DIR/$program.log" ]; then
      echo "FAIL: $program wrote on starting or ending:"; cat "$LAN_DIR/$program.log"; status=1
    fi
  else
    echo "FAIL: $program still runs after Escape, or ended badly"; tail -n 20 "$LAN_DIR/$program.log"; status=1
    lan_stop "$pid" 1
  fi
}

check Zantor "Network Game  'Noughts and Crosses'  SERVER"
check Quillet "Networked   'Noughts and Crosses'   CLIENT"
check Vorremund "Vorremund \\(instance of\\)"
check Kestrune "Kestrune"
exit "$status"
