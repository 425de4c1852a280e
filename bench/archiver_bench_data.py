#!/usr/bin/env python3
"""archiver_bench_data.py SCRATCH [all|deflate|methods|large]

Makes the archiver benchmark's files: SCRATCH/files, about 500 MiB of mixed files
(incompressible, text, sparse binaries, 4 KiB to 16 MiB), and SCRATCH/third, 64 files of
2 MiB of text and 64 files of 1 MiB of random bytes (a third of the bytes incompressible),
for the deflated zips; SCRATCH/methods, 314 files, about 45 MiB of text, random and sparse
files from 4 KiB to 4 MiB, and SCRATCH/large, four files of 16 MiB of text and two of
8 MiB of random bytes, for the zips of every method.
"""
import os
import random
import sys

rng = random.Random(1)
words = [''.join(rng.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, 10))) for _ in range(5000)]


def text(size):
    lines, total = [], 0
    while total < size:
        line = ' '.join(rng.choice(words) for _ in range(rng.randint(5, 15))) + '\n'
        lines.append(line)
        total += len(line)
    return ''.join(lines).encode()[:size]


def write(path, data):
    with open(path, 'wb') as f:
        f.write(data)


def make_mixed(root):
    text_block = text(8 << 20)
    os.makedirs(root)
    sizes = [4 << 10, 64 << 10, 512 << 10, 2 << 20, 16 << 20]
    n = total = 0
    while total <= (500 << 20):
        n += 1
        size = sizes[n % len(sizes)]
        kind = n % 3
        folder = os.path.join(root, 'dir%d' % (n % 7))
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, 'file%04d.%s' % (n, ['bin', 'txt', 'dat'][kind]))
        if kind == 0:
            data = os.urandom(size)
        elif kind == 1:
            start = rng.randrange(0, len(text_block) - size) if size < len(text_block) else 0
            data = (text_block * (1 + size // len(text_block)))[start:start + size]
        else:
            sparse = bytearray(size)
            for i in range(0, size, 4096):
                sparse[i:i + 64] = os.urandom(64)
            data = bytes(sparse)
        write(path, data)
        total += size


def make_third_random(root):
    os.makedirs(root)
    for n in range(64):
        write(os.path.join(root, 'text%02d.txt' % n), text(2 << 20))
        write(os.path.join(root, 'random%02d.bin' % n), os.urandom(1 << 20))


def make_methods(root):
    os.makedirs(os.path.join(root, 'small'))
    for n in range(6):
        write(os.path.join(root, 'text%d.txt' % n), text(4 << 20))
    for n in range(4):
        write(os.path.join(root, 'random%d.bin' % n), os.urandom(1 << 20))
        sparse = bytearray(2 << 20)
        for i in range(0, len(sparse), 4096):
            sparse[i:i + 64] = os.urandom(64)
        write(os.path.join(root, 'sparse%d.dat' % n), bytes(sparse))
    for n in range(300):
        write(os.path.join(root, 'small', 'note%03d.txt' % n), text(rng.randint(4 << 10, 64 << 10)))


def make_large(root):
    os.makedirs(root)
    for n in range(4):
        write(os.path.join(root, 'text%d.txt' % n), text(16 << 20))
    for n in range(2):
        write(os.path.join(root, 'random%d.bin' % n), os.urandom(8 << 20))


if __name__ == '__main__':
    which = sys.argv[2] if len(sys.argv) > 2 else 'all'
    if which in ('all', 'deflate'):
        make_mixed(os.path.join(sys.argv[1], 'files'))
        make_third_random(os.path.join(sys.argv[1], 'third'))
    if which in ('all', 'methods'):
        make_methods(os.path.join(sys.argv[1], 'methods'))
    if which in ('all', 'large'):
        make_large(os.path.join(sys.argv[1], 'large'))
