"""Seed archives of the methods the archiver reads through libraries: bzip2 (12), LZMA (14,
with and without its end mark), Zstandard (93), xz (95) and PPMd (98), written by 7-Zip
(7zz), Info-ZIP zip and python's zipfile; Zstandard, which none of them writes into a zip,
as the zstd tool's frames put in a zip here. Small files, as in zip_seeds.py, so that
one case takes milliseconds on the host.
"""

import io
import os
import random
import shutil
import subprocess
import sys
import zipfile

from zip_seeds import ZIP_ENV, _fix_times, _write_tree

sys.path.append(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from stream_zip import zip_of_streams  # noqa: E402 (after the path it is found on)

# 7-Zip's methods and settings, one seed each: its default PPMd and LZMA (end mark on),
# LZMA without the end mark, and model and dictionary sizes of their own.
SEVEN_ZIP_METHODS = [
    ('bzip2', 'BZip2'),
    ('lzma', 'LZMA'),
    ('lzma-no-end-mark', 'LZMA:eos=off'),
    ('lzma-small-dictionary', 'LZMA:d=64k:lc=0:lp=2'),
    ('ppmd', 'PPMd'),
    ('ppmd-order2', 'PPMd:o=2:mem=1m'),
    ('xz', 'xz'),
]


def _files(rng):
    """Text that compresses, a little incompressible data, an empty file, a folder."""
    words = [bytes(rng.choice(b'abcdefghijklmnop') for _ in range(rng.randint(2, 9))) for _ in range(60)]
    return {
        'text.txt': b' '.join(rng.choice(words) for _ in range(rng.randint(200, 3000))),
        'noise.bin': bytes(rng.getrandbits(8) for _ in range(rng.randint(1, 1500))),
        'empty.txt': b'',
        'docs/runs.dat': bytes([rng.randrange(256)]) * rng.randint(1, 6000) + b'end\n',
    }


def _seven_zip(root, workdir, name, method):
    path = os.path.join(workdir, name + '.zip')
    _fix_times(root)
    subprocess.run(['7zz', 'a', '-tzip', '-mm=' + method, '-mtc=off', path, '.'], cwd=root,
                   stdin=subprocess.DEVNULL, capture_output=True, check=True, env=ZIP_ENV)
    with open(path, 'rb') as f:
        return f.read()


def _python(files, compression):
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w') as zf:
        for name, data in files.items():
            info = zipfile.ZipInfo(name, date_time=(2020, 5, 17, 12, 30, 4))
            info.compress_type = compression
            zf.writestr(info, data)
    return out.getvalue()


def _zstd_zip(files):
    """The zstd tool's frames as method 93 (see stream_zip.py)."""
    entries = [(name, data, subprocess.run(['zstd', '-q', '-c', '-19'], input=data, capture_output=True,
                                           check=True).stdout) for name, data in files.items()]
    return zip_of_streams(93, entries, (2020, 5, 17, 12, 30, 4))


def make_seeds(workdir, seed):
    """The seed archives of these methods, deterministic for one seed."""
    rng = random.Random('%s:methods' % seed)
    files = _files(rng)
    root = os.path.join(workdir, 'method-seed-files')
    shutil.rmtree(root, ignore_errors=True)
    _write_tree(root, files)
    seeds = [('7zz-' + name, _seven_zip(root, workdir, '7zz-' + name, method)) for name, method in SEVEN_ZIP_METHODS]
    _fix_times(root)
    subprocess.run(['zip', '-q', '-r', '-Z', 'bzip2', os.path.join(workdir, 'infozip-bzip2.zip'), '.'], cwd=root,
                   stdin=subprocess.DEVNULL, capture_output=True, check=True, env=ZIP_ENV)
    with open(os.path.join(workdir, 'infozip-bzip2.zip'), 'rb') as f:
        seeds.append(('infozip-bzip2', f.read()))
    seeds.append(('python-bzip2', _python(files, zipfile.ZIP_BZIP2)))
    seeds.append(('python-lzma', _python(files, zipfile.ZIP_LZMA)))
    seeds.append(('zstd-tool', _zstd_zip(files)))
    return seeds
