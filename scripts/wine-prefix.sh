#!/usr/bin/env bash
# wine-prefix.sh BUILD_DIR [PREFIX_NAME]: makes the build's Wine prefix once (a copy of
# TOLVANE_WINE_PREFIX_TEMPLATE where that names one made by this script). Its default desktop is a
# virtual desktop, so Wine draws window frames itself and every process of a run shares it.
# Making it is bounded: TOLVANE_WINEBOOT_LIMIT seconds (default 600; it takes under a minute
# on two cores, a few under software emulation) for wineboot, and as long again for the
# processes it leaves running to end; past that it fails and says which step hung.
set -euo pipefail
. "$(dirname "$0")/wine-env.sh" "$1" "${2:-}"
. "$(dirname "$0")/within.sh"
limit=${TOLVANE_WINEBOOT_LIMIT:-600}
stamp="$WINEPREFIX/.tolvane-ready"
template=${TOLVANE_WINE_PREFIX_TEMPLATE:-}
if [ ! -f "$stamp" ] && [ -n "$template" ] && [ -f "$template/.tolvane-ready" ]; then
  # A prefix made by this script before, with the same Wine (the test guest keeps one in its
  # image): a copy is ready at once, where wineboot takes a minute or more without KVM. Wine's
  # modules (system32, syswow64, winsxs: nearly all of the template's gigabyte, never written
  # once the prefix is made) are linked to the template's, the rest is copied.
  mkdir -p "$WINEPREFIX"
  modules=(drive_c/windows/system32 drive_c/windows/syswow64 drive_c/windows/winsxs)
  tar -C "$template" "${modules[@]/#/--exclude=./}" -cf - . | tar -C "$WINEPREFIX" -xf -
  for folder in "${modules[@]}"; do
    [ ! -d "$template/$folder" ] || cp -as "$template/$folder" "$WINEPREFIX/${folder%/*}/"
  done
fi
if [ ! -f "$stamp" ]; then
  mkdir -p "$WINEPREFIX"
  # A step that hangs or fails leaves the prefix unfinished (no stamp): the next call starts
  # again. A failure names its step (wine's own exit code is often all there is to go on).
  trap 'status=$?; echo "wine-prefix: FAILED (exit code $status): $BASH_COMMAND" >&2; wineserver -k >/dev/null 2>&1 || true' ERR
  # The prefix is a 64-bit one (WINEARCH): the 64-bit wineboot makes it and the 64-bit reg.exe
  # sets it up. The 32-bit loader, given the same, failed in the test guest right after the
  # prefix was made (kernel32.dll not loaded, status c0000135).
  within "$limit" "wineboot -i (making $WINEPREFIX)" /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 </dev/null
  wine_reg() { within 120 "reg add $1 /v $3 in $WINEPREFIX" /usr/lib/wine/wine64 reg add "$@" /f >/dev/null 2>&1 </dev/null; }
  wine_reg 'HKCU\Software\Wine\Explorer' /v Desktop /d Default
  wine_reg 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768
  # A program that crashes ends with its backtrace on standard error: Wine's crash dialog
  # would wait for somebody to close it, and a test run has nobody.
  wine_reg 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0
  # Until every process wineboot started has ended (it writes the registry on the way out).
  within "$limit" "wineserver -w (the processes wineboot left in $WINEPREFIX)" wineserver -w
  trap - ERR
  touch "$stamp"
fi

# Wine: Debian's Wine 8 looks for its own fonts (package fonts-wine: Marlett, Tahoma, MS Sans
# Serif and others in /usr/share/wine/fonts) under "\??\Z:\usr\share\wine\../fonts", where "/"
# is no separator, so none of them loads. Without Marlett the frame's buttons show as the
# letters "0 1 r" instead of its glyphs. Linked into the prefix's Fonts folder they load as
# the fonts of a Windows installation do. Done on every call, so older prefixes get them too.
wine_fonts=/usr/share/wine/fonts
prefix_fonts="$WINEPREFIX/drive_c/windows/Fonts"
if [ -d "$wine_fonts" ] && [ -d "$prefix_fonts" ]; then
  for font in "$wine_fonts"/*; do
    [ -e "$prefix_fonts/${font##*/}" ] || ln -s "$font" "$prefix_fonts/"
  done
fi
