#!/usr/bin/env bash
# Checks scripts/build-step on a one-file project: a compile or a link that a SIGKILL ends (what
# the kernel does when memory runs out) is named with the memory hint and fails the step; an
# ordinary failure gets no hint; a good build passes quietly.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

hint="not enough memory; set QUELLMARK_JOBS lower"

# The source's name holds "killed", which the compile command line then shows: only what the
# step printed may count.
mkdir -p "$work/project/src"
cat >"$work/project/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(probe LANGUAGES CXX)
add_executable(probe src/killed_probe.cpp)
EOF
good_source='int main() { return 0; }'
broken_source='int main() { return undeclared_name; }'

# The compiler's own driver reports its killed children: cc1plus runs under a wrapper that
# SIGKILLs itself, and collect2 finds a linker in a folder of its own that does the same.
mkdir -p "$work/bin" "$work/killing-linker"
printf '#!/bin/sh\nkill -KILL $$\n' >"$work/killer"
cp "$work/killer" "$work/killing-linker/ld"
cp "$work/killer" "$work/killing-linker/ld.lld"
printf '#!/bin/sh\nexec "$@" -wrapper %s\n' "$work/killer" >"$work/bin/kill-compile"
printf '#!/bin/sh\nexec "$@" -B%s/\n' "$work/killing-linker" >"$work/bin/kill-link"
chmod +x "$work/killer" "$work/killing-linker/"* "$work/bin/"*

# name | source | configure options | expected exit (0 or "fail") | expected message ("" for none)
cases=(
  "good build|$good_source||0|"
  "ordinary compile error|$broken_source||fail|"
  "compile killed|$good_source|-DCMAKE_CXX_COMPILER_LAUNCHER=$work/bin/kill-compile|fail|the compile of src/killed_probe.cpp was killed: $hint"
  "link killed|$good_source|-DCMAKE_CXX_LINKER_LAUNCHER=$work/bin/kill-link|fail|the link of probe was killed: $hint"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name source option expected message <<<"$case"
  build="$work/build-${name// /-}"
  printf '%s\n' "$source" >"$work/project/src/killed_probe.cpp"
  configure=(cmake -S "$work/project" -B "$build" -G Ninja)
  [ -n "$option" ] && configure+=("$option")
  if ! "${configure[@]}" >"$work/configure.log" 2>&1; then
    fail "$name: the probe project did not configure: $(cat "$work/configure.log")"
    continue
  fi
  : >"$work/notes"
  QUELLMARK_BUILD_NOTES="$work/notes" "$root/scripts/build-step" cmake --build "$build" \
    >"$work/out.log" 2>&1
  status=$?
  if [ "$expected" = 0 ] && [ $status -ne 0 ]; then
    fail "$name: exit $status: $(cat "$work/out.log")"
  elif [ "$expected" = fail ] && [ $status -eq 0 ]; then
    fail "$name: the step passed: $(cat "$work/out.log")"
  fi
  if [ -n "$message" ]; then
    grep -qxF "$message" "$work/out.log" || fail "$name: no line '$message' in: $(cat "$work/out.log")"
  elif grep -q "$hint" "$work/out.log"; then
    fail "$name: a memory hint where nothing was killed: $(cat "$work/out.log")"
  fi
  # scripts/test's summary repeats what the notes hold.
  [ "$(cat "$work/notes")" = "$message" ] || fail "$name: the notes hold '$(cat "$work/notes")'"
done

# A build tool that is killed itself reports no step; the hint still comes and the step fails.
# Without QUELLMARK_BUILD_NOTES the hint goes to the output alone.
env -u QUELLMARK_BUILD_NOTES "$root/scripts/build-step" sh -c 'kill -KILL $$' >"$work/out.log" 2>&1
status=$?
[ $status -ne 0 ] || fail "a killed build tool passed"
grep -qxF "the build was killed: $hint" "$work/out.log" ||
  fail "a killed build tool got no hint: $(cat "$work/out.log")"

if [ $failures -eq 0 ]; then
  echo "build step checks: ok"
fi
exit $((failures > 0))
