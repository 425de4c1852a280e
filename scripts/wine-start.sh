# Sourced, after wine-env.sh (which names WINEPREFIX and TOLVANE_WINE): the one way the
# scripts and tests bring Wine up, and down.
#
#   wine_start [--own-display [--screen WxH]] [--prefix-made] [--wine WINE] [--desktop PROGRAM]
#              [--complete]
#
# In order, each step bounded and named when it fails:
#  - a private Xvfb (scripts/xvfb.sh): with --own-display always, for a test that looks at
#    which window is in front, which no other test's windows may change (of the screen size
#    given, 1280x1024 by default); otherwise only when there is no display;
#  - the prefix, made once by scripts/wine-prefix.sh (--prefix-made: the caller made it);
#  - one persistent wineserver, and Wine's services started by wineboot run by WINE
#    (default TOLVANE_WINE). --complete instead brings a new prefix up to date to the end,
#    with no server kept (wineboot -u, waited out to its last process: what the test guest's
#    image keeps, so that later starts find nothing left to do);
#  - with --desktop, PROGRAM (the tests' desktop_ready.exe) run until Wine's desktop gives
#    it a window (wine_desktop_ready); nothing when it was not built.
# Everything started has its output in /dev/null: a server holding the caller's pipe open
# would keep ctest or CI waiting. wine_start sets wine_stop as the EXIT trap (signals end the
# shell through it); a caller with more to do on exit calls wine_stop from its own trap.
wine_start_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
declare -F within >/dev/null || . "$wine_start_here/within.sh"
declare -F start_private_xvfb >/dev/null || . "$wine_start_here/xvfb.sh"

wine_stop() {
  wineserver -k >/dev/null 2>&1 || true
  stop_private_xvfb
}

wine_start() {
  local own_display= screen= make_prefix=1 wine=$TOLVANE_WINE desktop= complete=
  while [ $# -gt 0 ]; do
    case $1 in
      --own-display) own_display=1 ;;
      --screen) screen=$2; shift ;;
      --prefix-made) make_prefix= ;;
      --wine) wine=$2; shift ;;
      --desktop) desktop=$2; shift ;;
      --complete) complete=1 ;;
      *) echo "wine_start: unknown option $1" >&2; return 2 ;;
    esac
    shift
  done
  trap wine_stop EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  [ -z "$own_display" ] || unset DISPLAY
  [ -n "${DISPLAY:-}" ] || start_private_xvfb $screen || return 1
  if [ -n "$make_prefix" ]; then
    bash "$wine_start_here/wine-prefix.sh" "$tolvane_build_dir" "${WINEPREFIX##*/}" || return 1
  fi
  if [ -n "$complete" ]; then
    # Under software emulation wineboot outlasts the five minutes the first process waits for
    # it, and a busy host's emulation makes it several times slower again.
    within 1200 "wineboot -u" /usr/lib/wine/wine64 wineboot -u >/dev/null 2>&1 </dev/null || return 1
    within 1200 "wineserver -w (after wineboot -u)" wineserver -w || return 1
  else
    wineserver -p >/dev/null 2>&1 </dev/null &
    within 300 "wineboot (Wine's services for $WINEPREFIX)" "$wine" wineboot >/dev/null 2>&1 </dev/null || return 1
  fi
  [ -z "$desktop" ] || wine_desktop_ready "$wine" "$desktop"
}

# wine_desktop_ready WINE PROGRAM: waits until a window can be made on the prefix's desktop,
# by running PROGRAM until it can; nothing to do where PROGRAM was not built (the main job
# builds no tests). Wine's desktop (explorer.exe /desktop) starts with the first window a
# process asks for; that process waits ten seconds for it and, when it takes longer (a busy
# host, the test guest under software emulation), is left with no window at all while the
# desktop goes on starting. Run before the tests, this makes sure no test program is that
# first process.
wine_desktop_ready() {
  local wine=$1 program=$2 tries=0 tag=${within_tag:-$(basename "$0" .sh)}
  [ -f "$program" ] || return 0
  until within 120 "a window on Wine's desktop" "$wine" "$program" >/dev/null 2>&1 </dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -eq 6 ]; then
      echo "$tag: FAILED: Wine's desktop gave no window in $tries tries" >&2
      return 1
    fi
    echo "$tag: Wine's desktop gave no window yet (try $tries); trying again" >&2
    sleep 5
  done
}
