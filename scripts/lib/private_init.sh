# shellcheck shell=bash
# The first process of the private namespaces (private.sh runs it with bash): it mounts the
# private /run, starts the command as its child and passes SIGTERM, SIGINT and SIGHUP on to it,
# each once (a terminal's Ctrl-C reaches it both directly and through private_run's shell). When
# the command ends, so does this process, with the command's status, and the kernel then ends
# whatever is still running in the PID namespace. A command that has not ended PRIVATE_GRACE
# seconds (default 20) after the first signal is killed.
#   bash private_init.sh CMD...
set -u
if ! { ip link set lo up && mount -t tmpfs -o mode=755 tmpfs /run && mkdir /run/netns /run/nnc-runtime &&
  chmod 700 /run/nnc-runtime; }; then
  echo "private: cannot set up the private namespaces" >&2
  exit 1
fi
export XDG_RUNTIME_DIR=/run/nnc-runtime

# A command started in the background would ignore SIGINT and SIGQUIT: env gives them back.
env --default-signal=INT,QUIT "$@" &
child=$!
passed=" "
killer=
# shellcheck disable=SC2317 # called by the traps below
pass() {
  case "$passed" in *" $1 "*) return 0 ;; esac
  passed+="$1 "
  kill -s "$1" "$child" 2>/dev/null || true
  if [ -z "$killer" ]; then
    { sleep "${PRIVATE_GRACE:-20}"; kill -KILL "$child" 2>/dev/null; } &
    killer=$!
  fi
}
trap 'pass TERM' TERM
trap 'pass INT' INT
trap 'pass HUP' HUP

# wait returns early (with 128 and the signal's number) for each signal passed on; the loop waits
# on until the command has ended, and one more wait then gives the command's own status, also
# when it ended just as a signal came.
while kill -0 "$child" 2>/dev/null; do wait "$child" || true; done
status=0
wait "$child" || status=$?
exit "$status"
