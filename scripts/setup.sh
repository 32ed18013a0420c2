#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12. A machine that has
# every package already does no network work at all.
set -euo pipefail

packages=(
  # build
  cmake ninja-build make g++ clang libclang-rt-14-dev
  googletest libgtest-dev libbenchmark-dev
  g++-mingw-w64-x86-64 mingw-w64-tools
  # running the Win32 program: Wine, the X libraries it loads at run time
  # (recommends only, so named here), its own fonts and a CJK face
  wine wine64 fonts-wine fonts-wqy-microhei
  libxrender1 libxcursor1 libxi6 libxrandr2 libxinerama1 libxcomposite1 libxfixes3 libxxf86vm1
  # the private display and the end-to-end tests' hands and eyes
  xvfb xauth xdotool x11-utils imagemagick
  # scripts
  python3 ca-certificates procps locales
)

missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" != installed ]; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "setup: not root and no sudo; install these packages first: ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
