#!/usr/bin/env bash
# The test command: installs what is missing, builds the three trees, and runs
# every test: the native ones with sanitizers, the fuzz harnesses, then the
# Win32 ones (in-process and end to end) under a private Wine + Xvfb
# environment. Prints each CTest summary; exits non-zero if anything failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
started=$(date +%s)

bash "$root/scripts/setup.sh" || exit 1

failed=()
summaries=()
built=()
for part in native fuzz win32; do
  if bash "$root/scripts/build.sh" "$part"; then
    built+=("$part")
  else
    failed+=("build:$part")
  fi
done

has() {
  local p
  for p in "${built[@]}"; do [ "$p" = "$1" ] && return 0; done
  return 1
}

# Runs ctest in a tree, keeps its output and the lines that sum it up.
run_ctest() {
  local name=$1 dir=$2
  local log="$dir/ctest.log"
  echo "=== $name tests ($dir)"
  (cd "$dir" && ctest --output-on-failure --parallel "$jobs" --timeout 600) 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  summaries+=("=== $name" "$(grep -E 'tests passed|tests failed out of|Total Test time|^\s+[0-9]+ - .*\((Failed|Timeout|Not Run|SEGFAULT|Exception|Subprocess)' "$log")")
  [ "$rc" -eq 0 ] || failed+=("tests:$name")
}

has native && run_ctest native "$root/build-native"
has fuzz && run_ctest fuzz "$root/build-fuzz"
if has win32; then
  # shellcheck source=scripts/wine-env.sh
  . "$root/scripts/wine-env.sh"
  if kestrune_env_start; then
    run_ctest win32 "$root/build"
    kestrune_env_stop
  else
    failed+=("wine-env")
  fi
fi

echo
echo "=== summary"
printf '%s\n' "${summaries[@]}"
echo "=== took $(($(date +%s) - started)) s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "=== FAILED: ${failed[*]}"
  exit 1
fi
echo "=== all passed"
