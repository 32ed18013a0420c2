#!/usr/bin/env bash
# Kestrune's benchmarks: start-up, the folder verdict, Hide and Restore on
# small and huge folders, and the exe's footprint, each against its yardstick,
# in one table (printed, and written to build/artifacts/bench.md).
#
#   scripts/bench.sh [--rounds N] [--repetitions N]
#       N start-up rounds per program (30), N repetitions of each in-process
#       benchmark (5; the median is reported).
#   scripts/bench.sh --fuzz SECONDS
#       instead runs every libFuzzer harness of build-fuzz/ for SECONDS over
#       its seed corpus (in parallel), and reports into build/artifacts/fuzz.md.
#
# kestrune.exe is build/kestrune.exe, brought up to date first. The benchmark
# programs are built in build-bench/ with the same toolchain and flags, with
# Google Benchmark built from Debian's source package (fetched once into
# build/cache/). Everything runs under Wine in a private Xvfb and prefix
# (scripts/wine-env.sh). No test runs these, and no test depends on a time.
# KESTRUNE_BUILD and KESTRUNE_BENCH_BUILD name other trees than build/ and
# build-bench/; KESTRUNE_BENCHMARK_SOURCE, Google Benchmark's sources.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRUNE_BUILD:-$root/build}
bench_build=${KESTRUNE_BENCH_BUILD:-$root/build-bench}
artifacts="$build/artifacts"
cache="$build/cache"
jobs=$(nproc)
suffix=".{20D04FE0-3AEA-1069-A2D8-08002B30309D}"

rounds=30
repetitions=5
fuzz_seconds=
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --repetitions) repetitions=$2; shift 2 ;;
    --fuzz) fuzz_seconds=$2; shift 2 ;;
    -h | --help) sed -n '2,20p' "$0"; exit 0 ;;
    *) echo "bench.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done
mkdir -p "$artifacts"

say() { echo "bench: $*" >&2; }

# ---- Fuzzing, longer than the tests do it ------------------------------------

run_fuzzers() {
  local seconds=$1
  [[ "$seconds" =~ ^[0-9]+$ ]] || { echo "bench.sh: --fuzz wants whole seconds" >&2; exit 2; }
  bash "$root/scripts/build.sh" fuzz >"$artifacts/fuzz-build.log" 2>&1 ||
    { tail -n 30 "$artifacts/fuzz-build.log" >&2; exit 1; }
  local out="$artifacts/fuzz"
  mkdir -p "$out"
  local harnesses=() pids=() h name
  for h in "$root"/build-fuzz/tests/fuzz/*_fuzz; do
    [ -x "$h" ] && harnesses+=("$h")
  done
  [ ${#harnesses[@]} -gt 0 ] || { echo "bench.sh: no harnesses in build-fuzz/tests/fuzz" >&2; exit 1; }
  for h in "${harnesses[@]}"; do
    name=$(basename "$h")
    # New inputs go to a work corpus of the build; the seeds stay as committed.
    mkdir -p "$root/build-fuzz/fuzz-work/$name"
    say "fuzzing $name for ${seconds}s"
    ASAN_OPTIONS=detect_leaks=1 "$h" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$out/$name-" "$root/build-fuzz/fuzz-work/$name" \
      "$root/tests/fuzz/corpus/$name" >"$out/$name.log" 2>&1 &
    pids+=($!)
  done
  local i failed=0 status runs cov
  {
    echo "# Kestrune fuzzing"
    echo
    echo "Machine: $(cpu_model), $(nproc) CPUs; $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "Command: \`bash scripts/bench.sh --fuzz $seconds\`"
    echo
    echo "| Harness | Seconds | Runs | Coverage | Corpus | Result |"
    echo "|---|---|---|---|---|---|"
  } >"$artifacts/fuzz.md"
  for i in "${!harnesses[@]}"; do
    name=$(basename "${harnesses[$i]}")
    status=0
    wait "${pids[$i]}" || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$name.log" | tail -n 1)
    cov=$(grep -o 'cov: [0-9]*' "$out/$name.log" | tail -n 1 | cut -d' ' -f2)
    local corpus
    corpus=$(find "$root/build-fuzz/fuzz-work/$name" "$root/tests/fuzz/corpus/$name" -type f | wc -l)
    local result=ok
    if [ "$status" -ne 0 ]; then
      result="**failed** (exit $status, see build/artifacts/fuzz/$name.log)"
      failed=1
    fi
    echo "| $name | $seconds | ${runs:-?} | ${cov:-?} | $corpus | $result |" >>"$artifacts/fuzz.md"
  done
  cat "$artifacts/fuzz.md"
  return $failed
}

cpu_model() { sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1; }

if [ -n "$fuzz_seconds" ]; then
  run_fuzzers "$fuzz_seconds"
  exit $?
fi

# ---- Google Benchmark's sources, from Debian -----------------------------------

# A private apt state: the machine's own lists and sources stay untouched.
fetch_benchmark_source() {
  local dir="$cache/google-benchmark"
  benchmark_source="$dir/src"
  [ -f "$dir/.complete" ] && return
  rm -rf "$dir"
  mkdir -p "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/download"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
    >"$dir/apt/sources.list"
  local apt=(apt-get -q -o Dir::Etc::SourceList="$dir/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$dir/apt/lists" -o Dir::Cache="$dir/apt/cache" -o Debug::NoLocking=1)
  say "fetching Google Benchmark's source package from Debian"
  "${apt[@]}" update >"$dir/apt.log" 2>&1 || { cat "$dir/apt.log" >&2; exit 1; }
  # apt checks the files against the signed index; dpkg-source unpacks them
  # with Debian's patches applied.
  (cd "$dir/download" && "${apt[@]}" source --download-only benchmark) >>"$dir/apt.log" 2>&1 ||
    { cat "$dir/apt.log" >&2; exit 1; }
  (cd "$dir/download" && dpkg-source -x ./*.dsc "$dir/src") >>"$dir/apt.log" 2>&1 ||
    { cat "$dir/apt.log" >&2; exit 1; }
  sed -n 's/^Version: //p' "$dir"/download/*.dsc >"$dir/version"
  touch "$dir/.complete"
}

# ---- Builds ---------------------------------------------------------------------

if [ -n "${KESTRUNE_BENCHMARK_SOURCE-}" ]; then
  benchmark_source=$KESTRUNE_BENCHMARK_SOURCE
  benchmark_version="from $benchmark_source"
else
  fetch_benchmark_source
  benchmark_version=$(cat "$cache/google-benchmark/version")
fi

say "building kestrune.exe"
if [ ! -f "$build/CMakeCache.txt" ] && [ "$build" = "$root/build" ]; then
  bash "$root/scripts/build.sh" win32 >"$artifacts/bench-build.log" 2>&1 ||
    { tail -n 30 "$artifacts/bench-build.log" >&2; exit 1; }
fi
cmake --build "$build" --target kestrune --parallel "$jobs" >"$artifacts/bench-build.log" 2>&1 ||
  { tail -n 30 "$artifacts/bench-build.log" >&2; exit 1; }

say "building the benchmark programs"
# Configured as scripts/build.sh configures build/, plus the benchmarks.
generator=Ninja
command -v ninja >/dev/null || generator="Unix Makefiles"
[ -f "$bench_build/CMakeCache.txt" ] &&
  generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$bench_build/CMakeCache.txt")
cmake -S "$root" -B "$bench_build" -G "$generator" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DKESTRUNE_TESTS=OFF -DKESTRUNE_BENCH=ON -DKESTRUNE_BENCHMARK_SOURCE="$benchmark_source" \
  >"$artifacts/bench-configure.log" 2>&1 || { tail -n 30 "$artifacts/bench-configure.log" >&2; exit 1; }
cmake --build "$bench_build" --parallel "$jobs" \
  --target bare_window bare_window_system startup_driver window_bench \
  >>"$artifacts/bench-build.log" 2>&1 || { tail -n 30 "$artifacts/bench-build.log" >&2; exit 1; }

# ---- Folders of 1, 1,000 and 100,000 files, made once -----------------------------

data="$build/bench-data"
mkdir -p "$data"
for n in 1 1000 100000; do
  folder="$data/files-$n"
  # A run that was cut short may have left the folder hidden.
  if [ ! -d "$folder" ] && [ -d "$folder$suffix" ]; then mv "$folder$suffix" "$folder"; fi
  if [ ! -d "$folder" ] || [ "$(find "$folder" -mindepth 1 -maxdepth 1 | wc -l)" -ne "$n" ]; then
    say "making $folder"
    rm -rf "$folder" "$folder.tmp"
    mkdir -p "$folder.tmp"
    (cd "$folder.tmp" && seq -f "file-%06g.txt" 1 "$n" | xargs touch)
    mv "$folder.tmp" "$folder"
  fi
done

# Wine sees the Unix root as drive Z:.
winpath() { local p; p=$(cd "$1" && pwd); p=${p//\//\\}; echo "Z:$p"; }

# ---- The runs -------------------------------------------------------------------

# shellcheck source=scripts/wine-env.sh
. "$root/scripts/wine-env.sh"
kestrune_env_start >"$artifacts/bench-wine.log" 2>&1 || { cat "$artifacts/bench-wine.log" >&2; exit 1; }

bench_bin=$(winpath "$bench_build/bench")
exe_dir=$(winpath "$build")
say "start-up and working set: $rounds rounds, alternating"
timeout 1800 wine "$bench_build/bench/startup_driver.exe" "$rounds" 2 \
  "bare=$bench_bin\\bare_window.exe" \
  "bare_system=$bench_bin\\bare_window_system.exe" \
  "kestrune=$exe_dir\\kestrune.exe" >"$artifacts/startup.tsv" 2>"$artifacts/startup.err" ||
  { cat "$artifacts/startup.err" >&2; exit 1; }

say "in-process benchmarks: $repetitions repetitions each"
# The drops of many names run in a process of their own: their big blocks
# leave the heap in a state that slows the other rows' small allocations.
for part in window:-names_per_drop drops:names_per_drop; do
  name=${part%%:*}
  rm -f "$artifacts/${name}_bench.json"
  timeout 3600 wine "$bench_build/bench/window_bench.exe" "--folders=$(winpath "$data")" \
    --benchmark_filter="${part#*:}" \
    --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true --benchmark_color=false \
    --benchmark_out="$(winpath "$artifacts")\\${name}_bench.json" --benchmark_out_format=json \
    >"$artifacts/${name}_bench.txt" 2>&1 || { tail -n 30 "$artifacts/${name}_bench.txt" >&2; exit 1; }
done

kestrune_env_stop
unset LC_ALL  # its locale was only for Wine

# ---- Footprint ------------------------------------------------------------------

exe="$build/kestrune.exe"
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
# DLLs every Windows installation has; anything else would have to ship.
system_dlls=(kernel32.dll user32.dll gdi32.dll shell32.dll ole32.dll oleaut32.dll comctl32.dll
  comdlg32.dll advapi32.dll shlwapi.dll msvcrt.dll uxtheme.dll version.dll imm32.dll)
foreign=
for dll in $imports; do
  known=0
  for s in "${system_dlls[@]}"; do
    [ "${dll,,}" = "$s" ] && known=1
  done
  [ "$known" = 1 ] || foreign="$foreign $dll"
done
icon_groups=$(x86_64-w64-mingw32-windres -i "$exe" -O rc 2>/dev/null |
  grep -E 'RT_GROUP_ICON' | awk '{print $1}' | tr -d '"' | paste -sd, -)
{
  printf 'exe_bytes\t%s\n' "$(stat -c %s "$exe")"
  printf 'imports\t%s\n' "$(paste -sd, - <<<"$imports" | sed 's/,/, /g')"
  printf 'non_system_imports\t%s\n' "${foreign# }"
  printf 'icon_groups\t%s\n' "$icon_groups"
  printf 'cpu\t%s\n' "$(cpu_model)"
  printf 'nproc\t%s\n' "$(nproc)"
  printf 'wine\t%s\n' "$(wine --version 2>/dev/null)"
  printf 'when\t%s\n' "$(date -u '+%Y-%m-%d %H:%M UTC')"
  printf 'command\t%s\n' "bash scripts/bench.sh --rounds $rounds --repetitions $repetitions"
  printf 'benchmark_version\t%s\n' "$benchmark_version"
  printf 'repetitions\t%s\n' "$repetitions"
} >"$artifacts/footprint.tsv"

python3 "$root/bench/make_table.py" --startup "$artifacts/startup.tsv" \
  --window "$artifacts/window_bench.json" --window "$artifacts/drops_bench.json" --footprint "$artifacts/footprint.tsv" \
  --out "$artifacts/bench.md"
