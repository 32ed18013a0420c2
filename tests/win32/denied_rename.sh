#!/usr/bin/env bash
# Runs denied_rename.exe on a folder that it may not write, then checks from
# Linux that both items in it are as they were. As root (who may rename
# anything), the program runs under Wine as a throw-away system user, in a
# Wine prefix of that user's own on the test run's display; as any other
# user, the folder's write bits are taken away instead. What it made goes at
# the end, whatever happened.
# Usage: denied_rename.sh PROGRAM.exe SCRIPTS-FOLDER   (inside wine-env.sh)
set -uo pipefail
program=$1
scripts=$2
user=kestrune-denied
suffix='.{20D04FE0-3AEA-1069-A2D8-08002B30309D}'

fail() {
  echo "denied_rename: $*" >&2
  exit 1
}
[ -n "${DISPLAY-}" ] || fail "no display: run inside scripts/wine-env.sh (scripts/test.sh does)"
[ -f "$program" ] || fail "no program $program"

as_root=0
[ "$(id -u)" -eq 0 ] && as_root=1
# The user walks from / to the items, so its folder is under /tmp.
if [ "$as_root" = 1 ]; then
  work=$(mktemp -d /tmp/kestrune-denied.XXXXXX) || fail "no work folder"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-denied.XXXXXX") || fail "no work folder"
fi
parent=$work/parent

run=
cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  [ -n "$run" ] && kill "$run" 2>/dev/null
  if [ "$as_root" = 1 ]; then
    # The user's shell ends its own server; this is for a run cut short.
    local prefix
    for prefix in "$work"/home/kestrune-env.*/prefix; do
      [ -d "$prefix" ] || continue
      runuser -u "$user" -- env WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
      runuser -u "$user" -- env WINEPREFIX="$prefix" timeout 30 wineserver -w >/dev/null 2>&1
    done
  else
    chmod u+w "$parent" 2>/dev/null
  fi
  [ -n "$run" ] && wait "$run" 2>/dev/null
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A folder to hide and a hidden one to restore, each with contents; neither
# new name is taken, so only the refused write can stop a rename.
mkdir -p "$parent/资料/子目录" "$parent/档案$suffix/空" || fail "cannot make the items"
printf 'alpha' >"$parent/资料/a.txt"
printf '\000\001\200\376' >"$parent/资料/子目录/b.bin"
printf 'beta' >"$parent/档案$suffix/a.txt"
printf '档案\r\n' >"$parent/档案$suffix/c.txt"
cp -a "$parent" "$work/expected" || fail "cannot copy the items"
windows_parent="Z:${parent//\//\\}"

if [ "$as_root" = 1 ]; then
  # A parallel run may make the user between the look and useradd.
  id -u "$user" >/dev/null 2>&1 ||
    useradd --system --user-group --no-create-home --home-dir /nonexistent \
      --shell /usr/sbin/nologin "$user" >/dev/null 2>&1 ||
    id -u "$user" >/dev/null 2>&1 || fail "cannot make the user $user"
  # Owned by root, readable by all, writable by root alone.
  chmod 0755 "$work" && chmod -R u+rwX,go+rX,go-w "$parent" || fail "cannot set the modes"
  mkdir "$work/bin" "$work/home" && chown "$user:" "$work/home" && chmod 0700 "$work/home" &&
    cp "$program" "$scripts/wine-env.sh" "$scripts/wine-exec" "$work/bin/" &&
    chmod -R a+rX "$work/bin" || fail "cannot prepare the user's folders"
  if runuser -u "$user" -- test -w "$parent"; then fail "$user may write $parent"; fi
  # Xvfb's default access control lets local users in; say so if it does not.
  runuser -u "$user" -- env -i DISPLAY="$DISPLAY" xdpyinfo >/dev/null 2>&1 ||
    fail "$user may not connect to the display $DISPLAY"
  # The user's own prefix, set up as wine-env.sh sets up every test prefix;
  # its EXIT trap ends that prefix's server. The timeout leaves the clean-up
  # time before CTest's own.
  command=(timeout -k 10 240 runuser -u "$user" -- env -i PATH="$PATH" HOME="$work/home"
    TMPDIR="$work/home" USER="$user" LOGNAME="$user" DISPLAY="$DISPLAY"
    KESTRUNE_DENIED_PARENT="$windows_parent"
    bash -c '. "$1/wine-env.sh" && kestrune_env_start --use-display && "$1/wine-exec" "$1/$2"'
    denied_rename "$work/bin" "$(basename "$program")")
else
  chmod a-w "$parent" || fail "cannot take the write bits away"
  if [ -w "$parent" ]; then fail "$parent is still writable"; fi
  command=(env KESTRUNE_DENIED_PARENT="$windows_parent" "$scripts/wine-exec" "$program")
fi
# In the background, so that an interrupt reaches the clean-up at once.
"${command[@]}" &
run=$!
wait "$run"
rc=$?
run=

if ! diff -r "$work/expected" "$parent"; then
  echo "denied_rename: the items changed on disk" >&2
  rc=1
fi
exit "$rc"
