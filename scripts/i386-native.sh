#!/usr/bin/env bash
# i386-native.sh: how this host runs 32-bit x86 (i386) Linux programs. Run, it prints
#   native               the kernel runs them itself
#   emulated PROGRAM     a binfmt_misc handler runs them (PROGRAM: qemu-i386, typically)
#   no                   they do not start
# and exits 0 only for "native". Sourced, it defines the functions below:
#   i386_probe           the same, as a function
#   win32_runs_here      true where the 32-bit build can be run here: i386 code runs natively
#                        and 32-bit Wine starts. The one place that decides which build the
#                        tests run and which Wine loader they use; its answer is kept in
#                        TOLVANE_WIN32_RUNS_HERE for the processes started later.
# A binfmt_misc handler that matches i386 programs is tried before the kernel's own loader,
# so "the program ran" alone would let emulation pass for native: the probe reads which
# executable its process really is, and under binfmt_misc that is the handler.

# Seconds the probe may take to answer; a host that runs it answers in milliseconds.
i386_probe_limit=5

i386_probe() (
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
  probe=$dir/i386-probe
  # ELF header and one loadable segment at 0x08048000, then the code at 0x08048054:
  # write(1, "x", 1); read(0, buffer, 1); exit(0). It waits on its standard input so that its
  # process can be looked at while it runs.
  {
    printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'
    printf '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00'
    printf '\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00'
    printf '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08'
    printf '\x7b\x00\x00\x00\x7b\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00'
    printf '\x6a\x78'                                   # push 'x'
    printf '\xb8\x04\x00\x00\x00\xbb\x01\x00\x00\x00'   # mov eax, 4 (write); mov ebx, 1
    printf '\x89\xe1\xba\x01\x00\x00\x00\xcd\x80'       # mov ecx, esp; mov edx, 1; int 0x80
    printf '\xb8\x03\x00\x00\x00\x31\xdb\xcd\x80'       # mov eax, 3 (read); xor ebx, ebx; int 0x80
    printf '\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80'       # mov eax, 1 (exit); xor ebx, ebx; int 0x80
  } >"$probe"
  chmod +x "$probe"

  mkfifo "$dir/in" "$dir/out"
  "$probe" <"$dir/in" >"$dir/out" 2>/dev/null &
  pid=$!
  # Both ends open in the same order as the probe's own: neither side waits for ever. When
  # the program cannot start, its shell still opens both and then ends: the read sees the end.
  exec {to_probe}>"$dir/in" {from_probe}<"$dir/out"
  exe=
  # The byte arrives once the program runs; until it exits, /proc shows what executes it.
  if IFS= read -r -t "$i386_probe_limit" -n 1 -u "$from_probe" byte && [ "$byte" = x ]; then
    exe=$(readlink "/proc/$pid/exe") || exe=
  fi
  exec {to_probe}>&- {from_probe}<&-
  # Ended outright: an emulator that hangs must not hold the caller.
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true

  if [ -z "$exe" ]; then
    echo no
    return 1
  elif [ "$exe" -ef "$probe" ]; then
    echo native
    return 0
  else
    echo "emulated $exe"
    return 1
  fi
)

win32_runs_here() {
  if [ -z "${TOLVANE_WIN32_RUNS_HERE:-}" ]; then
    if i386_probe >/dev/null && timeout 60 /usr/lib/wine/wine --version >/dev/null 2>&1 </dev/null; then
      TOLVANE_WIN32_RUNS_HERE=yes
    else
      TOLVANE_WIN32_RUNS_HERE=no
    fi
    export TOLVANE_WIN32_RUNS_HERE
  fi
  [ "$TOLVANE_WIN32_RUNS_HERE" = yes ]
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  i386_probe
fi
