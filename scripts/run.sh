#!/usr/bin/env bash
# Builds the Win32 program and starts it under Wine in a private prefix, in a
# 1024x768 virtual desktop with LC_ALL=zh_CN.UTF-8 (code page 936), and saves
# a screenshot of its window to build/artifacts/kestrune-window.png.
# With $DISPLAY set it runs there until its window is closed; without one it
# runs on a private Xvfb, saves the screenshot and stops.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" win32

# shellcheck source=scripts/wine-env.sh
. "$root/scripts/wine-env.sh"
show=(python3 -B "$root/tests/e2e/harness.py" show
  --exe "$root/build/kestrune.exe"
  --driver "$root/build/tests/e2e/driver.exe"
  --screenshot "$root/build/artifacts/kestrune-window.png")
if [ -n "${DISPLAY-}" ]; then
  kestrune_env_start --use-display
  "${show[@]}" --wait-close
else
  kestrune_env_start
  "${show[@]}"
fi
