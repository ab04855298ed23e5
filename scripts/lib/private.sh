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
#                             XDG_RUNTIME_DIR=/run/nnc-runtime. Run it as "${PRIVATE_CMD[@]}" or
#                             exec it. Probes first when private_probe has not run; 1 when no
#                             namespaces can be made.

PRIVATE_USERNS=()
PRIVATE_PROBED=0
PRIVATE_CMD=()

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
  # shellcheck disable=SC2016,SC2034 # expanded by the inner shell; run by the caller
  PRIVATE_CMD=(unshare "${PRIVATE_USERNS[@]}" --net --mount --propagation private --pid --fork --kill-child
    --mount-proc -- sh -c 'ip link set lo up && mount -t tmpfs -o mode=755 tmpfs /run &&
      mkdir /run/netns /run/nnc-runtime && chmod 700 /run/nnc-runtime &&
      XDG_RUNTIME_DIR=/run/nnc-runtime exec "$@"' private "$@")
}
