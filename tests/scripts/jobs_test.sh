#!/usr/bin/env bash
# Checks scripts/jobs: the default fits the available memory (compiles, or one link beside the
# other steps) and the cores, never drops below one, QUELLMARK_JOBS overrides it, and nonsense is
# refused.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

gb=$((1024 * 1024))
# cores (nproc follows OMP_NUM_THREADS) | available memory in kB | QUELLMARK_JOBS | jobs
cases=(
  "15|$((8 * gb))||2"
  "15|$((12 * gb))||4"
  "8|$((16 * gb))||6"
  "15|$((23 * gb))||10"
  "4|$((64 * gb))||4"
  "15|$((64 * gb))||15"
  "2|$((1 * gb))||1"
  "1|0||1"
  "15|$((8 * gb))|7|7"
  "2|$((1 * gb))|3|3"
)
for case in "${cases[@]}"; do
  IFS='|' read -r cores memory override expected <<<"$case"
  got=$(OMP_NUM_THREADS=$cores QUELLMARK_AVAILABLE_MEMORY_KB=$memory QUELLMARK_JOBS=$override \
        "$root/scripts/jobs" 2>&1)
  [ "$got" = "$expected" ] || fail "$cores cores, $memory kB, QUELLMARK_JOBS='$override': '$got', wanted $expected"
done
# The Windows build's smaller steps allow more jobs on the same memory, and the override still wins.
windows_cases=(
  "15|$((8 * gb))||5"
  "15|$((23 * gb))||15"
  "15|$((8 * gb))|3|3"
)
for case in "${windows_cases[@]}"; do
  IFS='|' read -r cores memory override expected <<<"$case"
  got=$(OMP_NUM_THREADS=$cores QUELLMARK_AVAILABLE_MEMORY_KB=$memory QUELLMARK_JOBS=$override \
        "$root/scripts/jobs" --windows 2>&1)
  [ "$got" = "$expected" ] || fail "--windows, $cores cores, $memory kB, QUELLMARK_JOBS='$override': '$got', wanted $expected"
done

# What the sanitized host build measured at its largest (bench/build_footprint.sh, peak resident
# memory): at each memory size the default jobs' steps fit, whether they are all compiles or one
# of them is the link.
largest_compile_kb=2080772
largest_link_kb=3922968
for memory_gb in 8 12 16 23 32; do
  memory=$((memory_gb * gb))
  jobs=$(OMP_NUM_THREADS=64 QUELLMARK_AVAILABLE_MEMORY_KB=$memory "$root/scripts/jobs")
  compiles=$((jobs * largest_compile_kb))
  with_link=$((largest_link_kb + (jobs - 1) * largest_compile_kb))
  [ $compiles -lt $memory ] || fail "$memory_gb GB: $jobs compiles need $compiles kB"
  [ $with_link -lt $memory ] || fail "$memory_gb GB: a link beside $((jobs - 1)) compiles needs $with_link kB"
done
# A newcomer's 8 GB hold even the default jobs' compiles and a link at once.
jobs=$(OMP_NUM_THREADS=64 QUELLMARK_AVAILABLE_MEMORY_KB=$((8 * gb)) "$root/scripts/jobs")
all=$((jobs * largest_compile_kb + largest_link_kb))
[ $all -lt $((8 * gb)) ] || fail "8 GB: $jobs compiles and a link need $all kB"

# The run prints what it chose and why.
line=$(OMP_NUM_THREADS=8 QUELLMARK_AVAILABLE_MEMORY_KB=$((16 * gb)) "$root/scripts/jobs" --describe)
[[ $line == "jobs: 6 (8 cores, 16.0 GB available"*"QUELLMARK_JOBS overrides)" ]] ||
  fail "--describe said '$line'"
line=$(QUELLMARK_JOBS=3 "$root/scripts/jobs" --describe)
[ "$line" = "jobs: 3 (QUELLMARK_JOBS)" ] || fail "--describe with QUELLMARK_JOBS said '$line'"

# Settings that are no number stop the run with a message instead of a build with no jobs.
if out=$("$root/scripts/jobs" --fast 2>&1); then
  fail "an unknown argument was accepted: '$out'"
fi
for bad in "QUELLMARK_JOBS=0" "QUELLMARK_JOBS=two" "QUELLMARK_JOBS=-3" "QUELLMARK_AVAILABLE_MEMORY_KB=lots"; do
  if out=$(env "$bad" "$root/scripts/jobs" 2>&1); then
    fail "$bad was accepted: '$out'"
  elif ! grep -q "${bad%%=*}" <<<"$out"; then
    fail "$bad: the message does not name the setting: '$out'"
  fi
done

if [ $failures -eq 0 ]; then
  echo "jobs checks: ok"
fi
exit $((failures > 0))
