"""Seed archives of the methods the archiver decodes with decoders of its own: deflate64
by 7-Zip, shrink and implode (every variant) by our encoder (own_encoders.py), whose
output 7-Zip must read back to the same bytes, else the seed is not used and a line says
why. Small files, as in zip_seeds.py, for quick cases.
"""

import os
import random
import subprocess
import tempfile

import own_encoders
from zip_seeds import ZIP_ENV, _fix_times, _source_files, _write_tree


def _seven_zip_deflate64(root, path):
    _fix_times(root)
    subprocess.run(['7zz', 'a', '-tzip', '-mm=Deflate64', '-bd', '-bso0', path, '.'], cwd=root,
                   stdin=subprocess.DEVNULL, capture_output=True, check=True, env=ZIP_ENV)
    with open(path, 'rb') as f:
        return f.read()


def _read_back_by_7zip(archive, files, workdir):
    """True when 7zz extracts archive to exactly files."""
    path = os.path.join(workdir, 'readback.zip')
    with open(path, 'wb') as f:
        f.write(archive)
    with tempfile.TemporaryDirectory(dir=workdir) as out:
        result = subprocess.run(['7zz', 'x', '-y', '-bd', '-bso0', '-o' + out, path], stdin=subprocess.DEVNULL,
                                capture_output=True)
        if result.returncode != 0:
            return False
        for name, data in files.items():
            with open(os.path.join(out, name), 'rb') as f:
                if f.read() != data:
                    return False
    return True


def make_seeds(workdir, seed):
    rng = random.Random('%s:own-methods' % seed)
    files = {name.replace('/', '-'): data for name, data in _source_files(rng).items()}
    root = os.path.join(workdir, 'own-method-files')
    _write_tree(root, files)
    seeds = [('7zip-deflate64', _seven_zip_deflate64(root, os.path.join(workdir, 'deflate64.zip')))]
    variants = [('own-shrink', 1, 0)] + [('own-implode-%d' % flags, 6, flags) for flags in (0, 2, 4, 6)]
    for label, method, flags in variants:
        entries = []
        for name, data in sorted(files.items()):
            packed = own_encoders.shrink(data) if method == 1 else own_encoders.implode(data, bool(flags & 2),
                                                                                           bool(flags & 4))
            entries.append((name, data, method, flags, packed))
        archive = own_encoders.zip_archive(entries)
        if _read_back_by_7zip(archive, files, workdir):
            seeds.append((label, archive))
        else:
            print("differential: seed %s left out: 7-Zip does not read our encoder's archive back" % label, flush=True)
    return seeds
