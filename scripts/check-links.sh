#!/usr/bin/env bash
# check-links.sh <library name part> <program>...: fails when a program loads a shared library whose
# name contains the given part (e.g. Qt6Widgets), directly or through another library, and says
# which program and through what.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: check-links.sh <library name part> <program>..." >&2; exit 2; }
part=$1
shift
bad=0
for prog in "$@"; do
  [ -x "$prog" ] || { echo "check-links: $prog is not a built program" >&2; bad=1; continue; }
  if hits=$(ldd "$prog" | grep -F -- "$part"); then
    echo "check-links: $(basename "$prog") loads $part:" >&2
    echo "$hits" >&2
    bad=1
  fi
done
[ $bad -eq 0 ] && echo "check-links: none of $# programs loads $part"
exit $bad
