# shellcheck shell=bash
# A script's usage is the comment block at its top, after the #! line: written once, where a
# reader of the script sees it, and printed from there.
#   usage_print SCRIPT   Prints SCRIPT's top comment block without the leading "# ".
usage_print() {
  awk 'NR == 1 && /^#!/ { next } /^#/ { sub(/^# ?/, ""); print; next } { exit }' "$1"
}
