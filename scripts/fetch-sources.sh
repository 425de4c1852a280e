#!/usr/bin/env bash
# fetch-sources.sh DEST PACKAGE...
# Unpacks each Debian source package (Debian's patches applied) into DEST/PACKAGE, once:
# a package already there is left alone, so only the first configure needs the mirror.
# The candidate version is tried first; when its source is missing from the mirror (a
# security update's source can lag behind its binaries), the release's version is used.
# Needs deb-src entries (scripts/setup.sh adds them) and dpkg-dev.
# Bounded: another configure may hold the folder for ten minutes, each package's download
# and unpacking may take ten; past either it fails and says which.
set -euo pipefail
. "$(dirname "$0")/within.sh"
dest=$1
shift
mkdir -p "$dest"
exec 9>"$dest/.lock"
# The win32 and win64 builds share the folder and may be configured at once.
flock -w 600 9 || { echo "fetch-sources: FAILED: another configure has held $dest/.lock for over 600 s" >&2; exit 1; }

release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
for package in "$@"; do
  [ -f "$dest/$package/.tolvane-source" ] && continue
  work=$(mktemp -d "$dest/.fetch-$package.XXXXXX")
  if ! (cd "$work" && within 600 "apt-get source $package" apt-get source -qq "$package" >log 2>&1); then
    rm -rf "${work:?}"/*
    if [ -z "$release" ] || ! (cd "$work" && within 600 "apt-get source $package/$release" apt-get source -qq "$package/$release" >log 2>&1); then
      echo "fetch-sources: apt-get source $package failed:" >&2
      cat "$work/log" >&2
      echo "fetch-sources: are deb-src entries set up? run scripts/setup.sh" >&2
      rm -rf "$work"
      exit 1
    fi
  fi
  unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  version=$(cd "$unpacked" && dpkg-parsechangelog -S Version)
  rm -rf "${dest:?}/$package"
  mv "$unpacked" "$dest/$package"
  echo "$version" > "$dest/$package/.tolvane-source"
  rm -rf "$work"
  echo "fetch-sources: $package $version"
done
