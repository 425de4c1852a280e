# Sourced: the Wine environment of one build folder.
# Usage: . scripts/wine-env.sh BUILD_DIR [PREFIX_NAME]   (PREFIX_NAME defaults to wineprefix;
# tests that restart or reconfigure Wine use a prefix of their own beside it)
# A project-local prefix and HOME, so nothing touches ~/.wine and the shell namespace the
# program sees (Desktop, Documents) does not depend on the machine.
tolvane_build_dir=$(cd "$1" && pwd)
export WINEPREFIX="$tolvane_build_dir/${2:-wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
export HOME="$tolvane_build_dir/winehome"
mkdir -p "$HOME"
# 32-bit Wine runs where the host itself executes 32-bit x86 code; elsewhere (including under
# an emulator registered with binfmt_misc) wine64 runs the 64-bit build.
if bash "$(dirname "${BASH_SOURCE[0]}")/i386-native.sh" >/dev/null && /usr/lib/wine/wine --version >/dev/null 2>&1; then
  TOLVANE_WINE=wine
else
  TOLVANE_WINE=/usr/lib/wine/wine64
fi
export TOLVANE_WINE
