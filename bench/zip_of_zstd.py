#!/usr/bin/env python3
"""zip_of_zstd.py FOLDER ZIP

A zip of every file under FOLDER with Zstandard (method 93), which none of the zip
writers here produces: each file's zstd frame, as the zstd tool writes it at its default
level, stored as the entry's data.
"""
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'archiver', 'tests'))
from stream_zip import zip_of_streams  # noqa: E402 (after the path it is found on)


def main():
    folder, path = sys.argv[1], sys.argv[2]
    entries = []
    for root, dirs, names in os.walk(folder):
        dirs.sort()
        for name in sorted(names):
            full = os.path.join(root, name)
            data = open(full, 'rb').read()
            frame = subprocess.run(['zstd', '-q', '-c', '-T0'], input=data, check=True,
                                   stdout=subprocess.PIPE).stdout
            rel = os.path.relpath(full, folder).replace(os.sep, '/')
            entries.append((rel, data, frame))
    with open(path, 'wb') as f:
        f.write(zip_of_streams(93, entries, (2026, 12, 15, 12, 0, 0)))


if __name__ == '__main__':
    main()
