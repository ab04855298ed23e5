# shellcheck shell=bash
# The one way into private namespaces, for every script that runs programs or tests: a network
# with only loopback (nothing sent can leave the machine), a private /run, and a PID namespace
# that ends everything started in it when its first process ends. As root the namespaces are
# made directly; otherwise inside a user namespace that maps the caller to root.
#
#   private_probe [CHECK...]  Finds out how namespaces can be made here, trying CHECK (default
#                             `true`) inside new network and mount namespaces; sets
#                             PRIVATE_USERNS to the extra unshare options (none, or a user
#                             namespace). 1 when neither way works.
#   private_command CMD...    Sets PRIVATE_CMD to the command line that runs CMD in the private
#                             namespaces: loopback up, a tmpfs on /run with /run/netns, and
#                             XDG_RUNTIME_DIR=/run/nnc-runtime. Its first process there
#                             (private_init.sh) passes SIGTERM, SIGINT and SIGHUP on to CMD.
#                             Run it as "${PRIVATE_CMD[@]}" or exec it: unshare, which waits
#                             outside, ignores SIGTERM, but SIGKILL to it ends the whole run.
#                             Probes first when private_probe has not run; 1 when no namespaces
#                             can be made.
#   private_run CMD...        Runs CMD so, and returns its status; a SIGTERM, SIGINT or SIGHUP
#                             to this shell is passed on to CMD, and should this shell be killed
#                             the run ends too. For a script whose whole work runs inside.

PRIVATE_USERNS=()
PRIVATE_PROBED=0
PRIVATE_CMD=()
PRIVATE_INIT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/private_init.sh"

private_probe() {
  local check=("$@")
  [ "${#check[@]}" -gt 0 ] || check=(true)
  PRIVATE_PROBED=1
  PRIVATE_USERNS=()
  if unshare --net --mount -- "${check[@]}" >/dev/null 2>&1; then
    return 0
  fi
  if unshare --user --map-root-user --net --mount -- "${check[@]}" >/dev/null 2>&1; then
    PRIVATE_USERNS=(--user --map-root-user)
    return 0
  fi
  PRIVATE_PROBED=0
  return 1
}

private_command() {
  if [ "$PRIVATE_PROBED" != 1 ] && ! private_probe true; then
    echo "cannot create private namespaces here (needs root or unprivileged user namespaces)" >&2
    return 1
  fi
  # shellcheck disable=SC2034 # run by the caller
  PRIVATE_CMD=(unshare "${PRIVATE_USERNS[@]}" --net --mount --propagation private --pid --fork --kill-child
    --mount-proc -- bash "$PRIVATE_INIT" "$@")
}

PRIVATE__PID=

# Passes signal $1 to the run's first process, the child of unshare; before that one exists,
# ends the run (--kill-child takes the rest).
private__pass() {
  local init
  init=$(ps -o pid= --ppid "$PRIVATE__PID" 2>/dev/null | tr -d ' ' | head -n 1)
  if [ -n "$init" ]; then
    kill -s "$1" "$init" 2>/dev/null || true
  else
    kill -KILL "$PRIVATE__PID" 2>/dev/null || true
  fi
}

private_run() {
  private_command "$@" || return 1
  local status=0
  # Started as a job it would ignore SIGINT (env gives it back); setpriv makes unshare end with
  # this shell, even a killed one, and --kill-child then ends the run.
  env --default-signal=INT,QUIT setpriv --pdeathsig KILL "${PRIVATE_CMD[@]}" &
  PRIVATE__PID=$!
  trap 'private__pass TERM' TERM
  trap 'private__pass INT' INT
  trap 'private__pass HUP' HUP
  # wait returns early (with 128 and the signal's number) for each signal passed on; the loop
  # waits on until the run has ended, and one more wait then gives the run's own status, also
  # when it ended just as a signal came.
  while kill -0 "$PRIVATE__PID" 2>/dev/null; do wait "$PRIVATE__PID" || true; done
  wait "$PRIVATE__PID" || status=$?
  trap - TERM INT HUP
  PRIVATE__PID=
  return "$status"
}
