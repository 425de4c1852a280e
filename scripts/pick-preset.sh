#!/usr/bin/env bash
# Prints the build preset the tests run on: the shipped 32-bit build where this host can
# execute 32-bit x86 code (and so 32-bit Wine), else the 64-bit build of the same sources.
if [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then
  echo win32
else
  echo win64
fi
