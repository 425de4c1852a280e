# Sourced, after within.sh. wine_desktop_ready WINE PROGRAM: waits until a window can be made
# on the Wine prefix's desktop, by running PROGRAM (the tests' desktop_ready.exe) until it
# can; nothing to do where PROGRAM was not built (the main job builds no tests).
#
# Wine's desktop (explorer.exe /desktop) starts with the first window a process asks for;
# that process waits ten seconds for it and, when it takes longer (a busy host, the test
# guest under software emulation), is left with no window at all while the desktop goes on
# starting. Run before the tests, this makes sure no test program is that first process.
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
