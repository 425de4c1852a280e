#!/usr/bin/env bash
# peer-7zip.sh BUILD_DIR
# Builds 7-Zip's console program for Windows (7zz.exe, the Alone2 bundle) from Debian's
# 7zip source package with the MinGW toolchain of BUILD_DIR (i686 for win32, x86-64 for
# win64), once, into BUILD_DIR/peer-7zip, and prints its path. It is the peer the archiver
# benchmark times ours against: the program a Windows user would pick instead, run under
# the same Wine. The source is the one the compression libraries are built from
# (scripts/fetch-sources.sh unpacks it into build/third-party-src on first configure).
# The C variant is built (no assembler), as Debian's own 7zz is.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
# The toolchain the build folder was configured with, whatever the folder is called.
compiler=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake 2>/dev/null |
  head -n 1)
triplet=$(basename "${compiler:-none}")
triplet=${triplet%-g++*}
case $triplet in
  i686-w64-mingw32 | x86_64-w64-mingw32) ;;
  *) echo "peer-7zip: no MinGW toolchain known for $build" >&2; exit 1 ;;
esac
out=$build/peer-7zip
exe=$out/7zz.exe
if [ ! -f "$exe" ]; then
  sources=$here/build/third-party-src
  bash "$here/scripts/fetch-sources.sh" "$sources" 7zip >&2
  mkdir -p "$out/obj"
  echo "peer-7zip: building 7-Zip $(cat "$sources/7zip/.tolvane-source") for Windows ($triplet), once ..." >&2
  # 7-Zip's makefiles want a relative path from the bundle's folder; objects go to the
  # build folder, so the unpacked source stays as Debian gave it.
  (cd "$sources/7zip/CPP/7zip/Bundles/Alone2" &&
    make -s -j"$(nproc)" -f ../../cmpl_gcc.mak IS_MINGW=1 O="$out/obj" \
      CC="$triplet-gcc-posix" CXX="$triplet-g++-posix" RC="$triplet-windres" \
      MY_MKDIR="mkdir -p" RM="rm -f" DISABLE_RAR=1 >"$out/build.log" 2>&1) ||
    { tail -n 30 "$out/build.log" >&2; exit 1; }
  cp "$out/obj/7zz.exe" "$exe.part"
  mv "$exe.part" "$exe"
fi
echo "$exe"
