"""The valid archives the differential test mutates, made by Info-ZIP zip and python's zipfile.

Each seed is (name, bytes). The files are small so that one case takes milliseconds on the
host; what matters is the variety of layouts: stored and deflated data, zip64 records,
data descriptors, comments, a stub before the archive (with and without its offsets
adjusted), folder entries and empty files.
"""

import io
import os
import random
import subprocess
import zipfile

STUB = b'MZ' + b'\x90' * 62 + b'a self-extracting stub stands here\r\n' * 20


def _source_files(rng):
    """Relative path -> contents: text, random bytes, an empty file, nested folders."""
    text = b''.join(b'line %d of some text\r\n' % i for i in range(rng.randint(5, 400)))
    return {
        'readme.txt': text,
        'data.bin': bytes(rng.getrandbits(8) for _ in range(rng.randint(1, 3000))),
        'empty.txt': b'',
        'docs/notes.md': b'# notes\n' + b'repeated line\n' * rng.randint(1, 300),
        'docs/deeper/a.cfg': b'key=value\n',
        'zeros.dat': bytes(rng.randint(0, 5000)),
    }


def _write_tree(root, files):
    for path, data in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'wb') as f:
            f.write(data)
    os.makedirs(os.path.join(root, 'empty-folder'), exist_ok=True)


# Fixed times (and the time zone zip reads them in), so one seed gives the same archives.
FILE_TIME = 1614834367
ZIP_ENV = dict(os.environ, TZ='UTC')


def _fix_times(root):
    for folder, dirs, names in os.walk(root):
        for name in dirs + names:
            os.utime(os.path.join(folder, name), (FILE_TIME, FILE_TIME))
    os.utime(root, (FILE_TIME, FILE_TIME))


def _infozip(root, args, stdin=None):
    """Runs zip in root writing to stdout (so a seed never depends on a file left over)."""
    _fix_times(root)
    result = subprocess.run(['zip', '-q'] + args, cwd=root, input=stdin or b'', capture_output=True, check=True,
                            env=ZIP_ENV)
    return result.stdout


def _infozip_file(root, name, args):
    path = os.path.join(root, '..', name)
    _fix_times(root)
    subprocess.run(['zip', '-q'] + args + [path, '.'], cwd=root, stdin=subprocess.DEVNULL, capture_output=True,
                   check=True, env=ZIP_ENV)
    with open(path, 'rb') as f:
        return f.read()


class _Unseekable(io.RawIOBase):
    """A write-only stream without tell/seek: zipfile then writes data descriptors."""

    def __init__(self):
        self.buffer = bytearray()

    def writable(self):
        return True

    def write(self, data):
        self.buffer += data
        return len(data)


def _python_zip(files, compression, force_zip64=False, comment=b'', stream=False, folders=True):
    out = _Unseekable() if stream else io.BytesIO()
    with zipfile.ZipFile(out, 'w') as zf:
        zf.comment = comment
        if folders:
            zf.writestr(zipfile.ZipInfo('empty-folder/'), b'')
            zf.writestr(zipfile.ZipInfo('docs/'), b'')
        for name, data in files.items():
            info = zipfile.ZipInfo(name, date_time=(2020, 5, 17, 12, 30, 4))
            info.compress_type = compression
            with zf.open(info, 'w', force_zip64=force_zip64) as dst:
                dst.write(data)
    return bytes(out.buffer) if stream else out.getvalue()


def make_seeds(workdir, seed):
    """The seed archives, deterministic for one seed."""
    rng = random.Random(seed)
    files = _source_files(rng)
    root = os.path.join(workdir, 'seed-files')
    _write_tree(root, files)
    seeds = []
    seeds.append(('infozip-stored', _infozip_file(root, 'stored.zip', ['-r', '-0'])))
    seeds.append(('infozip-deflate', _infozip_file(root, 'deflate.zip', ['-r', '-9'])))
    seeds.append(('infozip-zip64', _infozip_file(root, 'zip64.zip', ['-r', '-fz'])))
    # -z reads the comment from standard input.
    comment_path = os.path.join(workdir, 'comment.zip')
    _fix_times(root)
    subprocess.run(['zip', '-q', '-r', '-z', comment_path, '.'], cwd=root, input=b'an archive comment\n',
                   capture_output=True, check=True, env=ZIP_ENV)
    with open(comment_path, 'rb') as f:
        seeds.append(('infozip-comment', f.read()))
    # zip writing to a pipe cannot seek back: every entry gets a data descriptor.
    seeds.append(('infozip-streamed', _infozip(root, ['-r', '-', '.'])))
    # A file read from standard input, stored under the name "-", also streamed.
    seeds.append(('infozip-stdin', _infozip(root, ['-', '-'], stdin=files['readme.txt'])))
    stub_path = os.path.join(workdir, 'sfx.zip')
    with open(stub_path, 'wb') as f:
        f.write(STUB + seeds[1][1])
    seeds.append(('infozip-stub', STUB + seeds[1][1]))
    subprocess.run(['zip', '-q', '-A', stub_path], stdin=subprocess.DEVNULL, capture_output=True, check=True)
    with open(stub_path, 'rb') as f:
        seeds.append(('infozip-stub-adjusted', f.read()))

    seeds.append(('python-stored', _python_zip(files, zipfile.ZIP_STORED)))
    seeds.append(('python-deflate', _python_zip(files, zipfile.ZIP_DEFLATED, comment=b'python comment')))
    seeds.append(('python-zip64', _python_zip(files, zipfile.ZIP_DEFLATED, force_zip64=True)))
    seeds.append(('python-streamed', _python_zip(files, zipfile.ZIP_DEFLATED, stream=True)))
    # A large entry first and two small ones of the same name length: inflating the
    # large one takes a while, and a later entry that lands on its path must still win.
    words = [bytes(rng.choice(b'abcdefghij') for _ in range(rng.randint(2, 8))) for _ in range(500)]
    few = {'large.dat': b' '.join(rng.choice(words) for _ in range(200000)), 'empty.txt': files['empty.txt'],
           'zeros.dat': files['zeros.dat']}
    seeds.append(('python-large-and-small', _python_zip(few, zipfile.ZIP_DEFLATED, folders=False)))
    unicode_files = {'caf\u00e9/na\u00efve.txt': b'accented name\n', 'plain.txt': b'plain\n'}
    seeds.append(('python-utf8-names', _python_zip(unicode_files, zipfile.ZIP_DEFLATED, folders=False)))
    # Written after a prefix: zipfile keeps offsets relative to where the archive starts.
    prefixed = io.BytesIO()
    prefixed.write(STUB)
    with zipfile.ZipFile(prefixed, 'w', zipfile.ZIP_DEFLATED) as zf:
        for name, data in files.items():
            zf.writestr(zipfile.ZipInfo(name, date_time=(2019, 1, 2, 3, 4, 6)), data, zipfile.ZIP_DEFLATED)
    seeds.append(('python-after-prefix', prefixed.getvalue()))
    return seeds
