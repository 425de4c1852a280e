#!/usr/bin/env python3
"""make-codec-fixtures.py OUT_DIR

Zips of the library-backed methods (bzip2 12, LZMA 14, Zstandard 93, xz 95, PPMd 98),
made with this machine's tools: 7-Zip (7zz), Info-ZIP zip, python's zipfile, and for the
methods no zip writer here stores (Zstandard), the zstd tool's output wrapped in a zip.
Besides the zips, every entry's compressed bytes are written on their own, with a line in
members.txt (file, method, flags, size, original) for the decoder tests, and a few entries
are damaged in ways the decoders must refuse (refusals.txt: file, method, flags, size, what).
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
from stream_zip import zip_of_streams as stream_zip_bytes  # noqa: E402

out = os.path.abspath(sys.argv[1])
shutil.rmtree(out, ignore_errors=True)
originals = os.path.join(out, 'originals')
os.makedirs(originals)
os.makedirs(os.path.join(out, 'members'))

METHODS = {12: 'bzip2', 14: 'lzma', 93: 'zstd', 95: 'xz', 98: 'ppmd'}


def mixed_data(rng, size):
    words = [b'archive', b'news', b'attachment', b'the', b'of', b'window', b'decoder', b'\r\n']
    parts = []
    while sum(map(len, parts)) < size:
        kind = rng.randrange(3)
        if kind == 0:
            parts.append(b' '.join(rng.choice(words) for _ in range(rng.randrange(50, 3000))))
        elif kind == 1:
            parts.append(rng.randbytes(rng.randrange(100, 20000)))
        else:
            parts.append(bytes([rng.randrange(256)]) * rng.randrange(10, 5000))
    return b''.join(parts)[:size]


def make_originals():
    rng = random.Random(20261215)
    files = {
        'text.txt': b''.join(b'Line %d: the quick brown fox %x\r\n' % (i, i * 7919) for i in range(12000)),
        'random.bin': rng.randbytes(120000),
        'mixed.bin': mixed_data(rng, 700000),
        'small.txt': b'a short file\n',
        'runs.bin': bytes(300000),
    }
    for name, data in files.items():
        with open(os.path.join(originals, name), 'wb') as f:
            f.write(data)
    return sorted(files)


def run(*args, cwd=originals):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def zip_of_streams(path, method, streams):
    """A zip at path whose entries hold the given compressed streams of the originals of
    the same names under the given method (see stream_zip.py)."""
    entries = [(name, open(os.path.join(originals, name), 'rb').read(), stream) for name, stream in streams]
    with open(path, 'wb') as f:
        f.write(stream_zip_bytes(method, entries, (2026, 12, 15, 12, 0, 0)))


def make_zips(names):
    z = lambda n: os.path.join(out, n)
    run('7zz', 'a', '-tzip', '-mm=BZip2', z('7zz-bzip2.zip'), *names)
    run('7zz', 'a', '-tzip', '-mm=BZip2', '-mx=1', z('7zz-bzip2-100k.zip'), *names)
    run('7zz', 'a', '-tzip', '-mm=LZMA', z('7zz-lzma.zip'), *names)
    run('7zz', 'a', '-tzip', '-mm=LZMA:eos=off', z('7zz-lzma-no-end-mark.zip'), *names)
    run('7zz', 'a', '-tzip', '-mm=LZMA:lc=0:lp=2:pb=0:d=64k', z('7zz-lzma-lp2.zip'), *names)
    run('7zz', 'a', '-tzip', '-mm=PPMd', z('7zz-ppmd.zip'), *names)
    run('7zz', 'a', '-tzip', '-mm=PPMd:o=2:mem=1m', z('7zz-ppmd-o2-1m.zip'), *names)
    run('7zz', 'a', '-tzip', '-mm=PPMd:o=16:mem=2m', z('7zz-ppmd-o16-2m.zip'), *names)
    run('7zz', 'a', '-tzip', '-mm=xz', z('7zz-xz.zip'), *names)
    run('zip', '-q', '-Z', 'bzip2', z('infozip-bzip2.zip'), *names)
    for method, label in ((zipfile.ZIP_BZIP2, 'bzip2'), (zipfile.ZIP_LZMA, 'lzma')):
        with zipfile.ZipFile(z(f'python-{label}.zip'), 'w', compression=method) as zf:
            for name in names:
                zf.write(os.path.join(originals, name), name)

    def tool(*args, name):
        return subprocess.run(args, cwd=originals, check=True, stdout=subprocess.PIPE,
                              stdin=open(os.path.join(originals, name), 'rb')).stdout

    # Zstandard: as the zstd tool writes a file (content size, checksum), at its strongest
    # level, and as two frames with a skippable frame between.
    skippable = struct.pack('<II', 0x184D2A50, 5) + b'skip!'
    zip_of_streams(z('zstd.zip'), 93, [(n, tool('zstd', '-q', '-c', name=n)) for n in names])
    zip_of_streams(z('zstd-ultra.zip'), 93, [(n, tool('zstd', '-q', '-c', '--ultra', '-22', name=n)) for n in names])
    halves = []
    for n in names:
        data = open(os.path.join(originals, n), 'rb').read()
        cut = len(data) // 2
        frames = [subprocess.run(['zstd', '-q', '-c', '--no-check'], input=part, check=True,
                                 stdout=subprocess.PIPE).stdout for part in (data[:cut], data[cut:])]
        halves.append((n, frames[0] + skippable + frames[1]))
    zip_of_streams(z('zstd-frames.zip'), 93, halves)
    # xz beyond what 7-Zip writes: SHA-256 checks, a BCJ filter, two streams with padding.
    zip_of_streams(z('xz-tool.zip'), 95,
                   [(n, tool('xz', '-q', '-c', '--check=sha256', '--x86', '--lzma2=preset=6', name=n)) for n in names])
    two = []
    for n in names:
        data = open(os.path.join(originals, n), 'rb').read()
        cut = len(data) // 3
        streams = [subprocess.run(['xz', '-q', '-c', '-1'], input=part, check=True, stdout=subprocess.PIPE).stdout
                   for part in (data[:cut], data[cut:])]
        two.append((n, streams[0] + bytes(8) + streams[1]))
    zip_of_streams(z('xz-streams.zip'), 95, two)


def compressed_bytes(path, info):
    with open(path, 'rb') as f:
        f.seek(info.header_offset + 26)
        name_len, extra_len = struct.unpack('<HH', f.read(4))
        f.seek(info.header_offset + 30 + name_len + extra_len)
        return f.read(info.compress_size)


def write_members():
    lines = []
    for archive in sorted(os.listdir(out)):
        if not archive.endswith('.zip'):
            continue
        path = os.path.join(out, archive)
        with zipfile.ZipFile(path) as zf:
            for info in zf.infolist():
                if info.compress_type not in METHODS:
                    continue
                member = f'{archive[:-4]}-{info.filename}.bin'
                with open(os.path.join(out, 'members', member), 'wb') as f:
                    f.write(compressed_bytes(path, info))
                lines.append(f'{member} {info.compress_type} {info.flag_bits} {info.file_size} {info.filename}')
    with open(os.path.join(out, 'members.txt'), 'w') as f:
        f.write('\n'.join(lines) + '\n')
    return lines


def write_refusals():
    """Entries whose headers ask for more memory than the archiver gives a decoder, or for
    settings their method does not have."""
    member = lambda name: open(os.path.join(out, 'members', name), 'rb').read()
    lines = []

    def refusal(name, data, method, flags, size, what):
        with open(os.path.join(out, 'members', name), 'wb') as f:
            f.write(data)
        lines.append(f'{name} {method} {flags} {size} {what}')

    text = len(open(os.path.join(originals, 'text.txt'), 'rb').read())
    lzma = bytearray(member('7zz-lzma-text.txt.bin'))
    lzma[5:9] = struct.pack('<I', 0xFFFFFFFF)
    refusal('refuse-lzma-dictionary.bin', lzma, 14, 2, 5 << 30, 'memory')
    lzma = bytearray(member('7zz-lzma-text.txt.bin'))
    lzma[4] = 225
    refusal('refuse-lzma-properties.bin', lzma, 14, 2, text, 'settings')
    lzma = bytearray(member('7zz-lzma-text.txt.bin'))
    lzma[2] = 6
    refusal('refuse-lzma-header.bin', lzma, 14, 2, text, 'settings')
    # xz: the block header's LZMA2 dictionary byte set to its largest (4 GiB), CRC32 redone.
    xz = bytearray(member('7zz-xz-text.txt.bin'))
    header_size = (xz[12] + 1) * 4
    assert xz[13] & 0x3 == 0 and xz[14] == 0x21 and xz[15] == 1, 'one LZMA2 filter, no sizes'
    xz[16] = 40
    struct.pack_into('<I', xz, 12 + header_size - 4, zlib.crc32(xz[12:12 + header_size - 4]))
    refusal('refuse-xz-dictionary.bin', xz, 95, 0, text, 'memory')
    # zstd: a window of 2 GiB in the frame header.
    frame = subprocess.run(['zstd', '-q', '-c', '--no-content-size'], input=b'hi there\n', check=True,
                           stdout=subprocess.PIPE).stdout
    frame = bytearray(frame)
    assert frame[4] & 0x20 == 0, 'the frame has a window descriptor'
    frame[5] = 21 << 3
    refusal('refuse-zstd-window.bin', frame, 93, 0, 9, 'memory')
    # The same window in a frame that declares its content size, which zstd decodes in one
    # go, window or not, when the frame and its output fit the buffers it is handed.
    frame[4] |= 0x80
    frame[6:6] = struct.pack('<I', 9)
    refusal('refuse-zstd-window-sized.bin', frame, 93, 0, 9, 'memory')
    for header, what in ((0x0000, 'order 1'), (0x2005, 'restore method 2'), (0x3005, 'restore method 3')):
        ppmd = bytearray(member('7zz-ppmd-text.txt.bin'))
        struct.pack_into('<H', ppmd, 0, header)
        refusal(f'refuse-ppmd-{what.replace(" ", "-")}.bin', ppmd, 98, 0, text, 'settings')
    with open(os.path.join(out, 'refusals.txt'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


names = make_originals()
make_zips(names)
members = write_members()
write_refusals()
print(f'{len(members)} entries in {out}')
