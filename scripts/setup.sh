#!/usr/bin/env bash
# Installs every tool the build and the tests need on Debian 12. Quick when all is present.
set -euo pipefail

packages=(
  cmake ninja-build
  mingw-w64 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
  googletest
  wine wine64 wine32:i386
  xvfb x11-utils imagemagick fonts-wine
  zip unzip sharutils python3
)
# Where the kernel does not run 32-bit x86 code, the 32-bit build is tested in a small Debian
# virtual machine (tests/vm): its image is made by debootstrap and booted by qemu.
. "$(dirname "$0")/i386-native.sh"
if ! i386_probe >/dev/null; then
  packages+=(debootstrap qemu-system-x86 e2fsprogs)
fi

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
dpkg --print-foreign-architectures | grep -qx i386 || need_i386=1
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${need_i386:-0}" = 1 ] || [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  [ "${need_i386:-0}" = 1 ] && as_root dpkg --add-architecture i386
  as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
