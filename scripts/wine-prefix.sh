#!/usr/bin/env bash
# wine-prefix.sh BUILD_DIR [PREFIX_NAME]: makes the build's Wine prefix once. Its default desktop is a
# virtual desktop, so Wine draws window frames itself and every process of a run shares it.
set -euo pipefail
. "$(dirname "$0")/wine-env.sh" "$1" "${2:-}"
stamp="$WINEPREFIX/.tolvane-ready"
[ -f "$stamp" ] && exit 0
mkdir -p "$WINEPREFIX"
"$TOLVANE_WINE" wineboot -i >/dev/null 2>&1 </dev/null
"$TOLVANE_WINE" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
"$TOLVANE_WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
wineserver -w
touch "$stamp"
