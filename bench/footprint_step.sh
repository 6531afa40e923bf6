#!/usr/bin/env bash
# The launcher of bench/build_footprint.sh: runs one compile or link under /usr/bin/time -v and
# appends "KIND PEAK_KB SECONDS NAME" to the file QUELLMARK_FOOTPRINT_LOG names. The peak is the
# largest resident set of the step's processes (the compiler driver's children included).
#   bench/footprint_step.sh compile|link COMMAND [ARGUMENTS...]
set -uo pipefail
kind=$1
shift

name=""
previous=""
for argument in "$@"; do
  case "$previous" in
    -c) [ "$kind" = compile ] && name=$argument ;;
    -o) [ "$kind" = link ] && name=$argument ;;
  esac
  previous=$argument
done

measure=$(mktemp)
/usr/bin/time -v -o "$measure" "$@"
status=$?
awk -v kind="$kind" -v name="${name:-?}" '
  /Maximum resident set size/ { peak = $NF }
  /Elapsed \(wall clock\)/ {
    n = split($NF, part, ":"); seconds = 0
    for (i = 1; i <= n; i++) seconds = seconds * 60 + part[i]
  }
  END { printf "%s %d %.1f %s\n", kind, peak, seconds, name }' "$measure" \
  >>"${QUELLMARK_FOOTPRINT_LOG:?the footprint log is not set}"
rm -f "$measure"
exit $status
