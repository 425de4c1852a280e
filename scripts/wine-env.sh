# Sourced: the Wine environment of one build folder.
# Usage: . scripts/wine-env.sh BUILD_DIR [PREFIX_NAME]   (PREFIX_NAME defaults to wineprefix;
# tests that restart or reconfigure Wine use a prefix of their own beside it)
# A project-local prefix and HOME, so nothing touches ~/.wine and the shell namespace the
# program sees (Desktop, Documents) does not depend on the machine. TOLVANE_WINE_PREFIXES puts
# the prefixes in a folder of their own: the test guest keeps them on its own disk, as the
# build folder it shares with the host over 9p is slow to write a prefix's 700 MB to.
tolvane_build_dir=$(cd "$1" && pwd)
export WINEPREFIX="${TOLVANE_WINE_PREFIXES:-$tolvane_build_dir}/${2:-wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
export HOME="$tolvane_build_dir/winehome"
mkdir -p "$HOME"
# 32-bit Wine runs where the host can run the 32-bit build; elsewhere wine64 runs the 64-bit one.
. "$(dirname "${BASH_SOURCE[0]}")/i386-native.sh"
if win32_runs_here; then
  TOLVANE_WINE=wine
else
  TOLVANE_WINE=/usr/lib/wine/wine64
fi
export TOLVANE_WINE
