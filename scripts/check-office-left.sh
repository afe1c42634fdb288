#!/usr/bin/env bash
# Run by ctest after every other test of a build (a fixture's clean-up): fails when an office
# process (LibreOffice) started by that build's tests still runs, and ends it so it costs nobody
# memory. The tests carry KVO_TEST_BUILD=<build folder> in their environment, and so does every
# process they start; offices of other builds and of the user are left alone.
#   check-office-left.sh <build folder>
set -uo pipefail
build="${1:?build folder}"
marker="KVO_TEST_BUILD=$build"
left=()
for dir in /proc/[0-9]*; do
  pid="${dir#/proc/}"
  [ "$pid" = "$$" ] && continue
  comm="$(cat "$dir/comm" 2>/dev/null)" || continue
  case "$comm" in
    soffice*|oosplash) ;;
    *) continue ;;
  esac
  if tr '\0' '\n' < "$dir/environ" 2>/dev/null | grep -qxF "$marker"; then
    left+=("$pid")
  fi
done
if [ "${#left[@]}" -eq 0 ]; then
  echo "no office process of this build's tests is running"
  exit 0
fi
echo "office processes started by this build's tests still run:" >&2
for pid in "${left[@]}"; do
  echo "  $pid: $(tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null)" >&2
done
for pid in "${left[@]}"; do
  group="$(awk '{ sub(/.*\) /, ""); print $3 }' "/proc/$pid/stat" 2>/dev/null)"
  [ -n "$group" ] && [ "$group" -gt 1 ] && kill -KILL -- "-$group" 2>/dev/null
  kill -KILL "$pid" 2>/dev/null
done
exit 1
