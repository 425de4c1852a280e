#!/usr/bin/env python3
"""perf_split.py PERF_DATA EXE [TOP] [COMM]

Where a program run under Wine spent its CPU time, from a `perf record` of it: seconds in
the program itself (EXE, a PE file perf cannot read: its samples come as a JIT map and are
named here from EXE's own symbols), in Wine's Windows DLLs (named from their COFF symbols),
in the Unix libraries under them (Wine's, GnuTLS, libc) and in the kernel; then each
library's share (bcrypt.dll, ntdll.so, libgnutls, ...), and the TOP functions (20 by
default). With COMM, only the samples of the processes of that name (the program's file
name, as Wine names its process: Tolvane.exe), after the seconds of each process the record
holds.
"""
import bisect
import collections
import re
import subprocess
import sys

WINE_DLLS = '/usr/lib/i386-linux-gnu/wine/i386-windows/'


class Symbols:
    """The text symbols of a PE file, by address."""

    def __init__(self, path):
        self.names, self.starts = [], []
        if not path:
            return
        listing = subprocess.run(['i686-w64-mingw32-nm', '-C', path], capture_output=True, text=True).stdout
        found = []
        for line in listing.splitlines():
            parts = line.split(None, 2)
            if len(parts) == 3 and parts[1] in 'tT':
                found.append((int(parts[0], 16), parts[2]))
        found.sort()
        self.starts = [start for start, _ in found]
        self.names = [name for _, name in found]
        header = subprocess.run(['i686-w64-mingw32-objdump', '-p', path], capture_output=True, text=True).stdout
        match = re.search(r'ImageBase\s+([0-9a-f]+)', header)
        self.image = int(match.group(1), 16) if match else 0

    def name(self, address):
        if not self.starts:
            return '?'
        if address < self.image:  # perf gives some addresses relative to the image
            address += self.image
        i = bisect.bisect_right(self.starts, address) - 1
        return self.names[i] if i >= 0 else '?'


def group_of(dso):
    if dso.startswith('perf-') or dso.startswith('[JIT]'):
        return 'the program itself'
    if dso.endswith('.dll') or dso.endswith('.exe'):
        return "Wine's Windows DLLs"
    if dso.startswith('[kernel') or dso.startswith('[vdso'):
        return 'the kernel'
    return 'Unix libraries (Wine, GnuTLS, libc)'


def main():
    perf, exe = sys.argv[1], sys.argv[2]
    top = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    comm = sys.argv[4] if len(sys.argv) > 4 else None
    if comm:
        listing = subprocess.run(['perf', 'script', '-i', perf, '-F', 'comm,period'], capture_output=True,
                                 text=True).stdout
        by_process = collections.Counter()
        for line in listing.splitlines():
            parts = line.rsplit(None, 1)
            if len(parts) == 2 and parts[1].isdigit():
                by_process[parts[0].strip()] += int(parts[1])
        print('CPU time by process:')
        for name, ns in by_process.most_common(8):
            print(f'  {ns / 1e9:6.2f} s  {name}')
    only = ['--comms', comm] if comm else []
    script = subprocess.run(['perf', 'script', '-i', perf, *only, '-F', 'ip,sym,dso,period'], capture_output=True,
                            text=True).stdout
    symbols = {}
    by_function, by_group, by_library = collections.Counter(), collections.Counter(), collections.Counter()
    for line in script.splitlines():
        match = re.match(r'\s*(\d+)\s+([0-9a-f]+)\s+(.*?)\s*\(([^()]*)\)\s*$', line)
        if not match:
            continue
        period, address, dso = int(match.group(1)), int(match.group(2), 16), match.group(4).split('/')[-1]
        if dso not in symbols:
            own = dso.startswith('perf-') or dso.startswith('[JIT]')
            symbols[dso] = Symbols(exe if own else WINE_DLLS + dso if dso.endswith('.dll') else None)
        # The kernel's and the Unix libraries' names perf knows itself.
        name = symbols[dso].name(address)
        if name == '?' and match.group(3) and match.group(3) != '[unknown]':
            name = match.group(3)
        by_function[(dso, name)] += period
        by_group[group_of(dso)] += period
        by_library['the program itself' if group_of(dso) == 'the program itself' else dso] += period
    total = sum(by_group.values())
    print(f'CPU time sampled: {total / 1e9:.2f} s')
    for group, ns in by_group.most_common():
        print(f'  {ns / 1e9:6.2f} s {100.0 * ns / total:5.1f}%  {group}')
    print('libraries:')
    for library, ns in by_library.most_common(top):
        print(f'  {ns / 1e9:6.2f} s {100.0 * ns / total:5.1f}%  {library}')
    print('functions:')
    for (dso, name), ns in by_function.most_common(top):
        print(f'  {ns / 1e9:6.2f} s {100.0 * ns / total:5.1f}%  {dso:24} {name[:90]}')


if __name__ == '__main__':
    main()
