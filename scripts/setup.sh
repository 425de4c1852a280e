#!/usr/bin/env bash
# setup.sh [run|test]: installs the tools from Debian 12's packages. Quick when all is present.
#   run   what scripts/run.sh needs: the compilers, Wine, Xvfb and the tools that build and
#         show the main job
#   test  that and what only the tests use (the default): the tools that make and check the
#         test archives and, where the kernel does not run 32-bit x86 code, those of the test
#         guest
# apt waits up to ten minutes for another apt or dpkg to let go of its lock, then fails.
set -euo pipefail
mode=${1:-test}

packages=(
  cmake ninja-build
  mingw-w64 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
  googletest
  wine wine64 wine32:i386
  xvfb x11-utils imagemagick fonts-wine python3
  dpkg-dev bzip2 xz-utils ccache
)
case "$mode" in
  run) ;;
  test)
    # The fixtures' and oracles' tools: archives by Info-ZIP, 7-Zip, libarchive, the xz and
    # zstd tools, messages by sharutils' uuencode.
    packages+=(zip unzip sharutils 7zip libarchive-tools zstd openssl)
    # The message encodings' oracles: sabyenc (yEnc and its CRCs; also the benchmark's peer),
    # uudeview and uuenview (uu, xx, yEnc, base64, BinHex).
    packages+=(python3-sabyenc uudeview)
    # The host build of the archive core, its tests and fuzz targets: clang with its sanitizers.
    packages+=(clang-14 libclang-rt-14-dev llvm-14)
    # Where the kernel does not run 32-bit x86 code, the 32-bit build is tested in a small
    # Debian virtual machine (tests/vm): its image is made by debootstrap and booted by qemu.
    . "$(dirname "$0")/i386-native.sh"
    if ! i386_probe >/dev/null; then
      packages+=(debootstrap qemu-system-x86 e2fsprogs)
    fi
    ;;
  *) echo "usage: setup.sh [run|test]" >&2; exit 2 ;;
esac

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# apt-get source (the compression libraries are built from Debian's sources by our build)
# needs deb-src entries: the same mirrors, suites and components as the Debian deb entries,
# in a file of our own, in the format of the entries they copy (one-line or deb822).
add_source_entries() {
  local lists=() sources=()
  [ -f /etc/apt/sources.list ] && lists+=(/etc/apt/sources.list)
  for f in /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && [ "$f" != /etc/apt/sources.list.d/tolvane-src.list ] && lists+=("$f")
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != /etc/apt/sources.list.d/tolvane-src.sources ] && sources+=("$f")
  done
  local one_line="" deb822=""
  if [ ${#lists[@]} -gt 0 ]; then
    one_line=$(sed -nE '/debian/s/^[[:space:]]*deb[[:space:]]+/deb-src /p' "${lists[@]}")
  fi
  if [ ${#sources[@]} -gt 0 ]; then
    # deb822: one stanza per paragraph; keep the Debian ones that carry deb, as deb-src.
    deb822=$(awk 'BEGIN { RS = ""; ORS = "\n\n" }
      /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ && /(^|\n)URIs:[^\n]*debian/ && !/(^|\n)Enabled:[ \t]*no/ {
        out = ""
        n = split($0, lines, "\n")
        for (i = 1; i <= n; i++) {
          if (lines[i] ~ /^#/) continue
          if (lines[i] ~ /^Types:/) lines[i] = "Types: deb-src"
          out = out lines[i] "\n"
        }
        printf "%s\n", out
      }' "${sources[@]}")
  fi
  local changed=0
  if [ -n "$one_line" ] && [ "$(cat /etc/apt/sources.list.d/tolvane-src.list 2>/dev/null)" != "$one_line" ]; then
    printf '%s\n' "$one_line" | as_root tee /etc/apt/sources.list.d/tolvane-src.list >/dev/null
    changed=1
  fi
  if [ -n "$deb822" ] && [ "$(cat /etc/apt/sources.list.d/tolvane-src.sources 2>/dev/null)" != "$(printf '%s' "$deb822")" ]; then
    printf '%s' "$deb822" | as_root tee /etc/apt/sources.list.d/tolvane-src.sources >/dev/null
    changed=1
  fi
  [ $changed = 0 ] || need_update=1
}

# Another apt or dpkg at work (an unattended upgrade, a second checkout's set-up) holds the lock.
apt_lock=(-o DPkg::Lock::Timeout=600)
missing=()
dpkg --print-foreign-architectures | grep -qx i386 || need_i386=1
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

need_update=0
add_source_entries
if [ "${need_i386:-0}" = 1 ] || [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  [ "${need_i386:-0}" = 1 ] && as_root dpkg --add-architecture i386
  as_root apt-get update -qq "${apt_lock[@]}"
  need_update=0
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${apt_lock[@]}" "${missing[@]}" >/dev/null
fi
if [ $need_update = 1 ]; then
  as_root apt-get update -qq "${apt_lock[@]}"
fi
