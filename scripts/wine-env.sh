# shellcheck shell=bash
# A private Wine + X environment for running and testing the Win32 program.
# Source it, then:
#   kestrune_env_start [--use-display]
#       starts Xvfb on a free display (or, with --use-display and $DISPLAY
#       set, uses that display) and a throw-away Wine prefix with a 1024x768
#       virtual desktop, and exports what Wine needs (see below). It also sets
#       an EXIT trap that calls kestrune_env_stop.
#   kestrune_env_stop
#       ends that prefix's wineserver with all its programs and that Xvfb,
#       both by their own handles, and removes the temporary folder.
# Each start has its own folder, display, prefix and desktop name, so any
# number of runs can share one machine.

kestrune_env_fail() {
  echo "wine-env: $*" >&2
  if [ -n "${KESTRUNE_ENV_DIR-}" ]; then
    for log in "$KESTRUNE_ENV_DIR"/*.log; do
      [ -s "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
    done
  fi
  kestrune_env_stop
  return 1
}

kestrune_env_start() {
  local use_display=0
  [ "${1-}" = "--use-display" ] && use_display=1
  if [ -n "${KESTRUNE_ENV_DIR-}" ]; then
    echo "wine-env: already started in $KESTRUNE_ENV_DIR" >&2
    return 1
  fi
  KESTRUNE_ENV_DIR=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-env.XXXXXX") || return 1
  export KESTRUNE_ENV_DIR
  trap kestrune_env_stop EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM

  KESTRUNE_XVFB_PID=
  if [ "$use_display" = 1 ] && [ -n "${DISPLAY-}" ]; then
    :
  else
    # -displayfd: the server takes the first free display itself and tells
    # which, so parallel runs never race for a number.
    mkfifo "$KESTRUNE_ENV_DIR/displayfd"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
      3>"$KESTRUNE_ENV_DIR/displayfd" >"$KESTRUNE_ENV_DIR/xvfb.log" 2>&1 &
    KESTRUNE_XVFB_PID=$!
    local number=
    read -r -t 30 number <"$KESTRUNE_ENV_DIR/displayfd" || true
    [ -n "$number" ] || { kestrune_env_fail "Xvfb did not start"; return 1; }
    export DISPLAY=":$number"
  fi
  export KESTRUNE_XVFB_PID

  # GetACP() is 936 with LC_ALL=zh_CN.UTF-8 whether or not glibc knows the
  # locale; generating it keeps every other program of the run quiet about it.
  if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
    mkdir -p "$KESTRUNE_ENV_DIR/locale"
    if localedef -i zh_CN -f UTF-8 "$KESTRUNE_ENV_DIR/locale/zh_CN.UTF-8" \
        >"$KESTRUNE_ENV_DIR/localedef.log" 2>&1; then
      export LOCPATH="$KESTRUNE_ENV_DIR/locale"
    fi
  fi
  # bash itself cannot see LOCPATH and would warn here.
  export LC_ALL=zh_CN.UTF-8 2>/dev/null
  export WINEPREFIX="$KESTRUNE_ENV_DIR/prefix"
  export WINEARCH=win64
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  # Named after the folder: the desktop's X window title tells it apart from
  # any other Wine desktop on the same display.
  export KESTRUNE_WINE_DESKTOP="kestrune-${KESTRUNE_ENV_DIR##*.}"

  mkdir "$WINEPREFIX"
  # A persistent server keeps the prefix's services up between programs, so
  # each of the many short Wine processes of a test run starts quickly.
  wineserver -p || { kestrune_env_fail "wineserver did not start"; return 1; }
  wineboot -i >"$KESTRUNE_ENV_DIR/wineboot.log" 2>&1 || { kestrune_env_fail "wineboot -i failed"; return 1; }
  # Debian's Wine does not find its own fonts folder; the caption buttons'
  # glyphs come from Marlett, which would otherwise show as letters.
  if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  fi

  # Every program of the prefix runs in one fixed-size virtual desktop: the
  # window's place is then known, and Wine does not wait for a window manager.
  # A crash ends the program instead of opening the debugger's dialog.
  cat >"$KESTRUNE_ENV_DIR/settings.reg" <<EOF
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]
"Desktop"="$KESTRUNE_WINE_DESKTOP"

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]
"$KESTRUNE_WINE_DESKTOP"="1024x768"

[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]
"ShowCrashDialog"=dword:00000000
EOF
  wine regedit /S "$KESTRUNE_ENV_DIR/settings.reg" >"$KESTRUNE_ENV_DIR/regedit.log" 2>&1 ||
    { kestrune_env_fail "the prefix's settings could not be written"; return 1; }
  wine reg query 'HKCU\Software\Wine\Explorer\Desktops' /v "$KESTRUNE_WINE_DESKTOP" 2>/dev/null |
    grep -q 1024x768 || { kestrune_env_fail "the virtual desktop is not set"; return 1; }
  echo "wine-env: DISPLAY=$DISPLAY WINEPREFIX=$WINEPREFIX desktop=$KESTRUNE_WINE_DESKTOP"
}

kestrune_env_stop() {
  trap - EXIT INT TERM
  [ -n "${KESTRUNE_ENV_DIR-}" ] || return 0
  local dir="$KESTRUNE_ENV_DIR"
  if [ -d "$dir/prefix" ]; then
    # -k ends this prefix's server and every program it serves; -w waits
    # until it is gone, so nothing holds the folder when it is removed.
    WINEPREFIX="$dir/prefix" wineserver -k >/dev/null 2>&1
    WINEPREFIX="$dir/prefix" timeout 30 wineserver -w >/dev/null 2>&1
  fi
  if [ -n "${KESTRUNE_XVFB_PID-}" ]; then
    # Our own child: until it is waited for, its pid cannot name another.
    kill "$KESTRUNE_XVFB_PID" 2>/dev/null
    local _
    for _ in $(seq 100); do
      [ "$(ps -o stat= -p "$KESTRUNE_XVFB_PID" 2>/dev/null)" = "" ] && break
      case "$(ps -o stat= -p "$KESTRUNE_XVFB_PID")" in Z*) break ;; esac
      sleep 0.1
    done
    case "$(ps -o stat= -p "$KESTRUNE_XVFB_PID" 2>/dev/null)" in
      "" | Z*) ;;
      *) kill -9 "$KESTRUNE_XVFB_PID" 2>/dev/null ;;
    esac
    wait "$KESTRUNE_XVFB_PID" 2>/dev/null
    unset DISPLAY
  fi
  rm -rf "$dir"
  unset KESTRUNE_ENV_DIR KESTRUNE_XVFB_PID KESTRUNE_WINE_DESKTOP WINEPREFIX LOCPATH
  return 0
}
