#!/usr/bin/env bash
# What building and testing the host preset takes: builds it in an empty folder with the compiler
# cache off, every compile and link measured by bench/footprint_step.sh, then runs the host suite
# with ctest -j and serially. Prints the peak resident memory of the largest compiles and of each
# link, the test binaries' sizes and the suite's wall times; fails when a link reaches 4 GB or a
# compile 2 GB. Slow: a whole build from nothing.
#   bench/build_footprint.sh [BUILD_FOLDER]     (default build/footprint, emptied first)
#   bench/build_footprint.sh --report FOLDER    the figures of a folder measured before, suite rerun
# QUELLMARK_JOBS sets the build's and ctest's jobs (default: scripts/jobs). QUELLMARK_LINK_LOCK names
# a lock file the links take, where a shared machine serialises its links. QUELLMARK_FOOTPRINT_CCACHE=1
# keeps the compiler cache, which makes the compile figures meaningless: only for trying the script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
report_only=0
if [ "${1:-}" = "--report" ]; then
  report_only=1
  shift
fi
dir=$(realpath -m "${1:-build/footprint}")
jobs=$(scripts/jobs)
step="$root/bench/footprint_step.sh"
link_limit_kb=$((4 * 1024 * 1024))
compile_limit_kb=$((2 * 1024 * 1024))

compile_launcher="$step;compile"
if [ "${QUELLMARK_FOOTPRINT_CCACHE:-0}" = 1 ]; then
  compile_launcher+=";ccache"
  echo "footprint: the compiler cache is on; the compile figures below do not count"
else
  export CCACHE_DISABLE=1
fi
link_launcher="$step;link"
[ -n "${QUELLMARK_LINK_LOCK:-}" ] && link_launcher="flock;$QUELLMARK_LINK_LOCK;$link_launcher"

log="$dir/footprint-steps.txt"
if [ $report_only -eq 0 ]; then
  rm -rf "$dir"
  mkdir -p "$dir"
  : >"$log"
  echo "footprint: host preset in $dir, $(scripts/jobs --describe)"
  cmake --preset host -B "$dir" -DCMAKE_C_COMPILER_LAUNCHER="$compile_launcher" \
    -DCMAKE_CXX_COMPILER_LAUNCHER="$compile_launcher" -DCMAKE_CXX_LINKER_LAUNCHER="$link_launcher" \
    >"$dir/footprint-configure.log"
  start=$SECONDS
  QUELLMARK_FOOTPRINT_LOG=$log cmake --build "$dir" -j "$jobs" >"$dir/footprint-build.log" 2>&1 || {
    tail -30 "$dir/footprint-build.log"
    echo "footprint: the build failed (whole output in $dir/footprint-build.log)"
    exit 1
  }
  echo "build: $((SECONDS - start)) s with $jobs jobs"
elif [ ! -s "$log" ]; then
  echo "footprint: $log is missing: measure a build first" >&2
  exit 1
fi

gigabytes() { awk -v kb="$1" 'BEGIN { printf "%.2f GB", kb / 1048576 }'; }
size_of() { du -sb "$@" | awk '{ s += $1 } END { printf "%.2f GB", s / 1073741824 }'; }

over=0
echo
echo "largest of $(grep -c '^compile ' "$log") compiles (peak resident memory, seconds):"
# awk reads to the end where head would stop early: under pipefail, sort's broken pipe would end
# the script once the log outgrows a pipe's buffer.
grep '^compile ' "$log" | sort -k2,2nr | awk 'NR <= 5' | while read -r _ peak seconds name; do
  echo "  $(gigabytes "$peak")  ${seconds} s  ${name#"$root/"}"
done
largest_compile=$(grep '^compile ' "$log" | sort -k2,2nr | awk 'NR == 1 { print $2 }')
if [ "${largest_compile:-0}" -ge $compile_limit_kb ]; then
  echo "  over 2 GB"
  over=1
fi
echo "links:"
while read -r _ peak seconds name; do
  mark=""
  if [ "$peak" -ge $link_limit_kb ]; then
    mark="  over 4 GB"
    over=1
  fi
  echo "  $(gigabytes "$peak")  ${seconds} s  $(basename "$name")$mark"
done < <(grep '^link ' "$log" | sort -k2,2nr)

echo "binaries:"
while read -r name; do
  echo "  $(size_of "$dir/$name")  $name"
done < <(grep '^link ' "$log" | awk '{ print $NF }' | sort -u)
dwo=$(find "$dir" -name '*.dwo' | wc -l)
[ "$dwo" -gt 0 ] && echo "  $(find "$dir" -name '*.dwo' -print0 | du -cb --files0-from=- | tail -1 |
  awk '{ printf "%.2f GB", $1 / 1073741824 }')  split debug info ($dwo .dwo files)"
echo "  $(size_of "$dir")  the whole build folder"

entries=$(ctest --test-dir "$dir" -N | awk '/^Total Tests:/ { print $3 }')
suite() {
  local start=$SECONDS
  ctest --test-dir "$dir" "$@" >"$dir/footprint-ctest.log" 2>&1 || {
    tail -20 "$dir/footprint-ctest.log"
    echo "footprint: the host suite failed" >&2
    exit 1
  }
  echo $((SECONDS - start))
}
parallel=$(suite -j "$jobs")
serial=$(suite -j 1)
passed=$(grep -aoE '^\[  PASSED  \] [0-9]+ test' "$dir/Testing/Temporary/LastTest.log" |
  awk '{ s += $4 } END { print s + 0 }')
echo "host suite: $entries ctest entries, $passed tests; ctest -j $jobs: $parallel s, serial: $serial s"
exit $over
