#!/usr/bin/env python3
"""make-strong-fixtures.py OUT_DIR THIRD_PARTY_SRC

Zip archives in PKWARE's strong encryption for the tests that open them under Wine, each
beside what 7-Zip makes of it: no tool here writes the format, so most are written by our
own writer (differential/strong_encryption.py) and held against 7zz; two more are libarchive's test
archives (password 12345678), decoded from Debian's libarchive source package, which
scripts/fetch-sources.sh unpacks into THIRD_PARTY_SRC once.

OUT_DIR/NAME.zip, and for each archive 7zz opens, OUT_DIR/NAME.7zz/ with 7zz's output:
the tests' oracle. Every archive 7zz should open must pass `7zz t`, and what 7zz makes of
our writer's archives must be what went in; every one it should refuse (a form not read,
a wrong check value, damage) must fail `7zz t`, or the fixture is not what its name says.
"""

import binascii
import os
import random
import shutil
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, 'differential'))
import strong_encryption as strong  # noqa: E402

PASSWORD = 'Strong pass 1'
LIBARCHIVE_PASSWORD = '12345678'


def contents(rng):
    """(name, data, method, encrypted) of the entries of a readable archive."""
    text = b''.join(b'Line %d of a text that compresses well.\r\n' % i for i in range(30000))
    return [
        ('text.txt', text, strong.DEFLATED, True),
        ('random.bin', rng.randbytes(300000), strong.STORED, True),  # several of the reader's 64 KB reads
        ('block.bin', rng.randbytes(48), strong.STORED, True),      # whole blocks: a whole block of padding
        ('empty.txt', b'', strong.STORED, True),                    # the padding alone
        ('sub/nested.txt', b'in a folder\n' * 100, strong.DEFLATED, True),
        ('plain.txt', b'not encrypted\n', strong.STORED, False),
    ]


def seven_zip(*arguments):
    return subprocess.run(['7zz'] + list(arguments), stdin=subprocess.DEVNULL, capture_output=True)


def tree(folder):
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            full = os.path.join(root, name)
            with open(full, 'rb') as f:
                found[os.path.relpath(full, folder).replace(os.sep, '/')] = f.read()
    return found


def fail(text):
    sys.exit('make-strong-fixtures: ' + text)


def expect_readable(out, name, password, entries=None):
    """7zz tests the archive clean and extracts it beside it, as what it unpacks to."""
    path = os.path.join(out, name + '.zip')
    test = seven_zip('t', '-p' + password, path)
    if test.returncode != 0:
        fail('7zz does not accept %s:\n%s' % (name, test.stdout.decode(errors='replace')))
    target = os.path.join(out, name + '.7zz')
    if seven_zip('x', '-y', '-p' + password, '-o' + target, path).returncode != 0:
        fail('7zz cannot extract %s' % name)
    if entries is not None and tree(target) != {n: d for n, d, _, _ in entries}:
        fail('7zz unpacks %s to other bytes than went in' % name)


def expect_refused(out, name, password):
    test = seven_zip('t', '-p' + password, os.path.join(out, name + '.zip'))
    if test.returncode == 0:
        fail('7zz accepts %s, which should be refused' % name)


def flip(path, offset, mask):
    with open(path, 'r+b') as f:
        f.seek(offset)
        byte = f.read(1)[0]
        f.seek(offset)
        f.write(bytes([byte ^ mask]))


def make_ours(out):
    rng = random.Random(20261216)
    password = PASSWORD.encode()
    entries = contents(rng)
    readable = {
        'aes128': strong.Options(algorithm=strong.AES128),
        'aes192': strong.Options(algorithm=strong.AES192),
        'aes256': strong.Options(algorithm=strong.AES256),
        'aes256-iv-from-crc': strong.Options(stored_iv=False),  # IVSize 0: the IV is the CRC and the size
        'aes128-small-header': strong.Options(algorithm=strong.AES128, random_size=16, check_size=12),
    }
    for name, options in readable.items():
        strong.write(os.path.join(out, name + '.zip'), entries, password, options, rng)
        expect_readable(out, name, PASSWORD, entries)

    one = [('secret.txt', b'a secret\n' * 50, strong.DEFLATED, True)]
    refused = {
        'check-value-wrong': strong.Options(spoil_check=True),
        'certificates': strong.Options(field_flags=2, header_flags=2),
        'certificates-or-password': strong.Options(field_flags=3, header_flags=3),
        '3des': strong.Options(algorithm=strong.DES3_168),
        'rc2': strong.Options(algorithm=strong.RC2),
        'rc4': strong.Options(algorithm=strong.RC4),
        'no-field': strong.Options(field=False),
        'header-says-3des': strong.Options(header_algorithm=strong.DES3_168),
        'header-says-certificates': strong.Options(header_flags=2),
        'cut-in-iv-size': strong.Options(cut=1),
        'cut-in-iv': strong.Options(cut=10),
        'cut-in-header-size': strong.Options(cut=20),
        'cut-in-random-data': strong.Options(cut=100),
        'cut-in-check-data': strong.Options(cut=300),
        'data-not-whole-blocks': strong.Options(cut=-1),
    }
    for name, options in refused.items():
        strong.write(os.path.join(out, name + '.zip'), one, password, options, rng)
        expect_refused(out, name, PASSWORD)

    # Damage in the data: a flipped byte of ciphertext garbles its block and flips the
    # same byte of the next block's plaintext. In the last but one block, the padding's
    # count (16 for block.bin's whole blocks) turns to 16 ^ 0x80; in random.bin's middle,
    # the data, which only its CRC shows.
    block = [('block.bin', rng.randbytes(48), strong.STORED, True)]
    for name, entry, back, mask in (('damaged-padding', block, 17, 0x80),
                                    ('damaged-data', [entries[1]], 150000, 0x01)):
        path = os.path.join(out, name + '.zip')
        strong.write(path, entry, password, strong.Options(), rng)
        with open(path, 'rb') as f:
            local_end = struct.unpack('<I', f.read()[-6:-2])[0]  # the central directory follows the one entry's data
        flip(path, local_end - back, mask)
        expect_refused(out, name, PASSWORD)


def uudecode(path):
    data = bytearray()
    with open(path, 'rb') as f:
        lines = f.read().splitlines()
    inside = False
    for line in lines:
        if line.startswith(b'begin '):
            inside = True
        elif line.strip() == b'end':
            break
        elif inside and line:
            data += binascii.a2b_uu(line)
    return bytes(data)


def make_libarchive(out, third_party):
    subprocess.run(['bash', os.path.join(HERE, '..', '..', 'scripts', 'fetch-sources.sh'), third_party, 'libarchive'],
                   check=True)
    tests = os.path.join(third_party, 'libarchive', 'libarchive', 'test')
    # Two entries in AES-256; one of them beside a plain one; and an encrypted central
    # directory, which 7zz cannot read either.
    for name in ('data', 'partially', 'header'):
        data = uudecode(os.path.join(tests, 'test_read_format_zip_encryption_%s.zip.uu' % name))
        with open(os.path.join(out, 'libarchive-%s.zip' % name), 'wb') as f:
            f.write(data)
    expect_readable(out, 'libarchive-data', LIBARCHIVE_PASSWORD)
    expect_readable(out, 'libarchive-partially', LIBARCHIVE_PASSWORD)
    expect_refused(out, 'libarchive-header', LIBARCHIVE_PASSWORD)


def main():
    out, third_party = sys.argv[1], sys.argv[2]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    make_ours(out)
    make_libarchive(out, third_party)


if __name__ == '__main__':
    main()
