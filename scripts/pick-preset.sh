#!/usr/bin/env bash
# Prints the build preset the tests run on: the shipped 32-bit build where this host itself
# executes 32-bit x86 code and 32-bit Wine starts, else the 64-bit build of the same sources.
# 32-bit code run by an emulator through binfmt_misc does not count: the whole suite would
# take hours there (the shipped build has a test of its own for that case).
here=$(cd "$(dirname "$0")" && pwd)
if bash "$here/i386-native.sh" >/dev/null && /usr/lib/wine/wine --version >/dev/null 2>&1; then
  echo win32
else
  echo win64
fi
