#!/usr/bin/env bash
# Run once inside the guest while its image is made: the Wine prefix every later run starts
# from, made by the project's own set-up (virtual desktop, Wine's fonts linked in) on a
# private Xvfb as the tests make theirs, so that a run copies it instead of spending a
# minute or more in wineboot.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
template=/var/lib/tolvane
rm -rf "$template"
mkdir -p "$template"
echo "guest: i386 code runs here: $(bash "$root/scripts/i386-native.sh")"
. "$root/scripts/wine-env.sh" "$template"
. "$root/scripts/xvfb.sh"
trap 'wineserver -k >/dev/null 2>&1 || true; stop_private_xvfb' EXIT
start_private_xvfb
started=$SECONDS
bash "$root/scripts/wine-prefix.sh" "$template"
echo "guest: Wine prefix made in $((SECONDS - started)) s ($("$TOLVANE_WINE" --version </dev/null))"
