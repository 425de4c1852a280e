#!/usr/bin/env python3
"""make-seeds.py OUT_DIR

The fuzz targets' seeds, one folder per target, from the fixtures the tests already make
with this machine's tools (7-Zip, Info-ZIP, python's zipfile, the xz and zstd tools,
sharutils uuencode, our encoders of shrink and implode), and the small archives of every
method that the differential test under Wine starts from:

- zip: every archive of up to 256 KiB, encrypted ones included, and the damaged ones the
  differential test keeps;
- each codec target: every entry of its method found in those archives (and in 7-Zip's
  deflate64 archives), as the codec target's input: flags, declared size, CRC-32,
  feeding seed, then the entry's compressed bytes;
- uu and uu_detector: news messages with uuencoded blocks, as the tests make them;
- mime: the messages of the header side's oracle table (archiver/tests/mime/python_oracle.py).
"""
import glob
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
here = os.path.dirname(os.path.abspath(__file__))
tests = os.path.join(here, '..', 'tests')
sys.path[:0] = [tests, os.path.join(tests, 'differential')]
import encrypted_seeds  # noqa: E402
import method_seeds  # noqa: E402
import own_method_seeds  # noqa: E402
import uu_cases  # noqa: E402
import zip_seeds  # noqa: E402

sys.path.insert(0, os.path.join(here, '..', 'tests', 'mime'))
import python_oracle  # noqa: E402

CODECS = {1: 'shrink', 6: 'implode', 8: 'deflate', 9: 'deflate64', 12: 'bzip2', 14: 'lzma', 93: 'zstd',
          95: 'xz', 98: 'ppmd'}
LARGEST_ZIP = 256 << 10
LARGEST_ENTRY = 1 << 18  # the codec targets' largest declared size
LARGEST_STREAM = 64 << 10

out = os.path.abspath(sys.argv[1])
shutil.rmtree(out, ignore_errors=True)
for name in list(CODECS.values()) + ['zip', 'uu', 'uu_detector', 'mime']:
    os.makedirs(os.path.join(out, name))


def save(target, label, data):
    with open(os.path.join(out, target, label), 'wb') as f:
        f.write(data)


def entry_streams(data):
    """(info, compressed bytes) of each entry of a zip held in data, as its local header places them."""
    import io
    with zipfile.ZipFile(io.BytesIO(data)) as zf:
        for info in zf.infolist():
            start = info.header_offset
            if data[start:start + 4] != b'PK\x03\x04':
                continue
            name_size, extra_size = struct.unpack_from('<HH', data, start + 26)
            begin = start + 30 + name_size + extra_size
            yield info, data[begin:begin + info.compress_size]


def add_codec_seeds(label, data):
    try:
        entries = list(entry_streams(data))
    except (zipfile.BadZipFile, ValueError, NotImplementedError):
        return
    for index, (info, stream) in enumerate(entries):
        method = CODECS.get(info.compress_type)
        if method is None or info.flag_bits & 1 or info.file_size > LARGEST_ENTRY or len(stream) > LARGEST_STREAM:
            continue
        header = struct.pack('<HIIH', info.flag_bits, info.file_size, info.CRC, 0)
        save(method, '%s-%d' % (label, index), header + stream)


def fixture_zips(work):
    """The archives the archiver's tests make, by their own scripts."""
    subprocess.run(['bash', os.path.join(tests, 'make-fixtures.sh'), os.path.join(work, 'fixtures')], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(['bash', os.path.join(tests, 'make-encrypted-fixtures.sh'), os.path.join(work, 'encrypted')],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run([sys.executable, os.path.join(tests, 'make-codec-fixtures.py'), os.path.join(work, 'codecs')],
                   check=True, stdout=subprocess.DEVNULL)
    for path in sorted(glob.glob(os.path.join(work, '*', '*.zip'))):
        with open(path, 'rb') as f:
            yield '%s-%s' % (os.path.basename(os.path.dirname(path)), os.path.basename(path)[:-4]), f.read()
    for maker in (zip_seeds, method_seeds, own_method_seeds):
        yield from maker.make_seeds(work, 1)
    for label, data, _ in encrypted_seeds.make_seeds(work, 1):
        yield label, data


def damaged_zips():
    """The cases the differential test under Wine found: damaged on purpose."""
    for path in sorted(glob.glob(os.path.join(tests, 'differential-cases', '*.zip'))):
        with open(path, 'rb') as f:
            yield 'fuzz-case-' + os.path.basename(path)[:-4], f.read()


def main():
    with tempfile.TemporaryDirectory() as work:
        for label, data in fixture_zips(work):
            add_codec_seeds(label, data)
            if len(data) <= LARGEST_ZIP:
                save('zip', label, data)
        for label, data in damaged_zips():
            save('zip', label, data)
        for path in sorted(glob.glob(os.path.join(work, 'fixtures', '*.nws'))):
            with open(path, 'rb') as f:
                data = f.read()
            for target in ('uu', 'uu_detector'):
                save(target, os.path.basename(path), data)
    rng = random.Random(20261217)
    for index in range(24):
        lines = uu_cases.make_message(rng)
        ending = rng.choice([b'\n', b'\r\n', b'\r'])
        for target in ('uu', 'uu_detector'):
            save(target, 'message-%d' % index, ending.join(lines) + ending)
    for case in python_oracle.CASES:
        save('mime', case.name, case.message)
    for name in sorted(os.listdir(out)):
        print('make-seeds: %s: %d seeds' % (name, len(os.listdir(os.path.join(out, name)))))


main()
