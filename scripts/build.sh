#!/usr/bin/env bash
# Configures and builds the three trees:
#   build/         kestrune.exe and the Win32 tests, cross-built with MinGW-w64
#   build-native/  the portable core and its tests, with ASan and UBSan
#   build-fuzz/    the libFuzzer harnesses (clang), with ASan and UBSan
# Usage: scripts/build.sh [win32] [native] [fuzz]   (no argument: all three)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(win32 native fuzz)

# A tree keeps the generator it was first configured with.
configure() {
  local dir=$1
  shift
  local generator=
  if [ -f "$dir/CMakeCache.txt" ]; then
    generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$dir/CMakeCache.txt")
  elif command -v ninja >/dev/null; then
    generator=Ninja
  else
    generator="Unix Makefiles"
  fi
  cmake -S "$root" -B "$dir" -G "$generator" "$@"
}

host_compilers() {
  if command -v clang++ >/dev/null; then
    echo "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++"
  else
    echo "-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++"
  fi
}

for part in "${parts[@]}"; do
  case "$part" in
    win32)
      dir="$root/build"
      configure "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=MinSizeRel
      ;;
    native)
      dir="$root/build-native"
      # shellcheck disable=SC2046
      configure "$dir" $(host_compilers) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUNE_SANITIZE=ON
      ;;
    fuzz)
      dir="$root/build-fuzz"
      configure "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUNE_SANITIZE=ON -DKESTRUNE_FUZZ=ON
      ;;
    *)
      echo "build.sh: unknown part '$part' (win32, native, fuzz)" >&2
      exit 2
      ;;
  esac
  cmake --build "$dir" --parallel "$jobs"
done
