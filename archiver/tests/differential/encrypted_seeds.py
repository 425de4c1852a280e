"""Password-protected seeds for the differential test and their oracle.

The seeds are made by 7-Zip: traditional (ZipCrypto), AES-128 and AES-256 encryption,
stored and deflated, and one archive holding a plain entry beside encrypted ones. 7-Zip
draws fresh salts and encryption headers every time, so these seeds differ from run to run
even for one DIFFERENTIAL_SEED (the mutations chosen do not); a failing case is saved with its bytes
and password, and replays exactly. One more is PKWARE's strong encryption (AES-256, stored
and deflated entries beside a plain one), which no tool here writes: our own writer's
(strong_encryption.py), drawn from DIFFERENTIAL_SEED.

The oracle: 7-Zip and libarchive's bsdtar, each given the password. They must agree on every
entry's bytes (or both give none), else there is no oracle. An entry is good when those
bytes have the central header's length and CRC; an AE-2 entry stores no CRC (its HMAC is the
check, which only the tools see), so it counts as good only when both tools extracted the
whole archive without an error, and an archive with an AE-2 entry otherwise has no oracle.
bsdtar does not read strong encryption: an archive with such an entry has 7-Zip alone, and
as nothing checks 7-Zip there, only when it extracts the whole archive without an error (from
a copy whose local headers carry the central directory's fields, as zip_oracle gives it:
7-Zip refuses an entry whose local header disagrees, where Windows readers go by the
central directory); otherwise the archive has no oracle.

And one invariant of its own: run with a wrong password, the program writes no file of an
encrypted entry (its check value or check byte turns the password away, or else its CRC or
HMAC keeps the file from being put in place) and leaves no temporary file.
"""

import os
import random
import re
import shutil
import struct
import subprocess
import zipfile
import zlib

import strong_encryption
from checks import Entry, Expectation, windows_key
from zip_oracle import _is_folder, _with_central_fields

PASSWORD = 'fuzz pass'
WRONG_PASSWORD = 'not the password'
TOOL_TIMEOUT = 20
FILE_TIME = 1614834367
# Names the oracle trusts both tools to map to the same file: plain ASCII, no climbing.
PLAIN_NAME = re.compile(r'^[A-Za-z0-9_][A-Za-z0-9._ -]*(/[A-Za-z0-9_][A-Za-z0-9._ -]*)*/?$')


def _write_files(root, rng):
    files = {
        'readme.txt': b''.join(b'line %d of some text\r\n' % i for i in range(rng.randint(5, 300))),
        'data.bin': bytes(rng.getrandbits(8) for _ in range(rng.randint(1, 2000))),
        'empty.txt': b'',
        'docs/notes.md': b'# notes\n' + b'repeated line\n' * rng.randint(1, 200),
    }
    for path, data in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'wb') as f:
            f.write(data)
    for folder, dirs, names in os.walk(root):
        for name in dirs + names:
            os.utime(os.path.join(folder, name), (FILE_TIME, FILE_TIME))


def _seven_zip(root, path, switches, files):
    subprocess.run(['7zz', 'a', '-tzip'] + switches + [path] + files, cwd=root, stdin=subprocess.DEVNULL, capture_output=True,
                   check=True, env=dict(os.environ, TZ='UTC'))


def make_seeds(workdir, seed):
    """(origin, bytes, password) for each seed archive."""
    rng = random.Random('%s:encrypted' % seed)
    root = os.path.join(workdir, 'encrypted-files')
    _write_files(root, rng)
    seeds = []
    for cipher in ('ZipCrypto', 'AES128', 'AES256'):
        for method in ('Copy', 'Deflate'):
            path = os.path.join(workdir, 'encrypted-%s-%s.zip' % (cipher, method))
            _seven_zip(root, path, ['-mem=' + cipher, '-mm=' + method, '-p' + PASSWORD], ['.'])
            with open(path, 'rb') as f:
                seeds.append(('7zz-%s-%s' % (cipher, method), f.read(), PASSWORD))
    mixed = os.path.join(workdir, 'encrypted-mixed.zip')
    _seven_zip(root, mixed, ['-mem=AES256', '-p' + PASSWORD], ['readme.txt', 'data.bin'])
    _seven_zip(root, mixed, [], ['empty.txt', 'docs'])
    with open(mixed, 'rb') as f:
        seeds.append(('7zz-AES256-with-plain', f.read(), PASSWORD))
    seeds.append(('own-strong-AES256', _strong_archive(root, rng), PASSWORD))
    return seeds


def _strong_archive(root, rng):
    """The seed files in PKWARE's strong encryption, deflated and stored by turns, and one
    more entry not encrypted."""
    entries = []
    for folder, _, names in sorted(os.walk(root)):
        for name in sorted(names):
            with open(os.path.join(folder, name), 'rb') as f:
                data = f.read()
            method = strong_encryption.DEFLATED if len(entries) % 2 else strong_encryption.STORED
            entries.append((os.path.relpath(os.path.join(folder, name), root).replace(os.sep, '/'), data, method, True))
    entries.append(('plain.txt', b'not encrypted\n', strong_encryption.STORED, False))
    return strong_encryption.archive(entries, PASSWORD.encode(), strong_encryption.Options(), rng)


def _listing(path):
    try:
        with zipfile.ZipFile(path) as zf:
            return zf.infolist()
    except Exception:  # any damage zipfile cannot read past: no listing
        return None


def _read(path):
    if not os.path.isfile(path):
        return None
    with open(path, 'rb') as f:
        return f.read()


def _is_ae2(info):
    """A WinZip AES entry of vendor version 2: its CRC field is empty."""
    extra = info.extra
    while len(extra) >= 4:
        tag, size = struct.unpack('<HH', extra[:4])
        if tag == 0x9901 and size >= 2:
            return struct.unpack('<H', extra[4:6])[0] == 2
        extra = extra[4 + size:]
    return False


def _central_fields_copy(path, copy):
    try:
        with zipfile.ZipFile(path) as zf:
            return _with_central_fields(zf, path, copy)
    except Exception:  # what zipfile cannot read past: 7zz gets the archive as it is
        return path


def _no_oracle(detail):
    return Expectation(None, [], [('encrypted-no-oracle', detail)])


def expect(path, password, scratch):
    """An Expectation made by 7-Zip and bsdtar (7-Zip alone for strong encryption), or one
    without a source."""
    infos = _listing(path)
    if not infos:
        return _no_oracle('zipfile cannot list it')
    keys = [windows_key(i.filename) for i in infos]
    if not all(PLAIN_NAME.match(i.filename) for i in infos) or len(set(keys)) != len(keys) or '' in keys:
        return _no_oracle('names the tools may map differently')
    seven = os.path.join(scratch, '7zz')
    bsd = os.path.join(scratch, 'bsdtar')
    os.makedirs(bsd, exist_ok=True)
    strong = any((i.flag_bits & 0x41) == 0x41 for i in infos)  # bits 0 and 6: strong encryption
    seven_input = _central_fields_copy(path, os.path.join(scratch, 'central-fields.zip')) if strong else path
    try:
        seven_run = subprocess.run(['7zz', 'x', '-y', '-p' + password, '-o' + seven, seven_input],
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=TOOL_TIMEOUT)
        bsd_code = 0
        if not strong:
            bsd_code = subprocess.run(['bsdtar', '-x', '--passphrase', password, '-C', bsd, '-f', path],
                                      stdin=subprocess.DEVNULL, capture_output=True, timeout=TOOL_TIMEOUT).returncode
    except subprocess.TimeoutExpired:
        return _no_oracle('a tool did not finish')
    clean = seven_run.returncode == 0 and bsd_code == 0
    try:
        if strong and not clean:
            return _no_oracle('strong encryption, and 7zz (its one reader) exit %d' % seven_run.returncode)
        entries = []
        for info, key in zip(infos, keys):
            entry = Entry(info.filename, key, _is_folder(info))
            entries.append(entry)
            if entry.folder:
                continue
            if strong and os.path.islink(os.path.join(seven, info.filename)):
                # Unix link bits in the attributes of an entry from a DOS host: 7zz makes a
                # link on Linux, where Windows readers (and ours) write the data.
                return _no_oracle('7zz made a symbolic link of %r' % info.filename)
            data = _read(os.path.join(seven, info.filename))
            if not strong and data != _read(os.path.join(bsd, info.filename)):
                return _no_oracle('7zz and bsdtar disagree on %r' % info.filename)
            if _is_ae2(info) and not clean:
                return _no_oracle('an AE-2 entry, and 7zz exit %d, bsdtar exit %d' %
                                  (seven_run.returncode, bsd_code))
            if data is not None and len(data) == info.file_size and (_is_ae2(info) or zlib.crc32(data) == info.CRC):
                entry.content = data
            else:
                entry.problem = 'no reader gives data that checks out'
        if strong:
            return Expectation('7zz', entries, [('encrypted (strong): 7zz alone, clean', '')])
        detail = 'both clean' if clean else 'a tool reported an error'
        return Expectation('7zz+bsdtar', entries, [('encrypted: 7zz and bsdtar agree, %s' % detail, '')])
    finally:
        shutil.rmtree(seven, ignore_errors=True)
        shutil.rmtree(bsd, ignore_errors=True)


def wrong_password_violations(run, path):
    """(kind, text) for what a run with a wrong password must not leave."""
    found = []
    leftovers = [p for p in run.tree if p.endswith('.part') or os.path.basename(p).startswith('.tolvane-unpack-')]
    if leftovers:
        found.append(('wrong-password-temporary-file', 'with a wrong password, temporary files left: %s' % leftovers))
    infos = _listing(path)
    if infos is None:
        return found
    encrypted = {windows_key(i.filename) for i in infos if i.flag_bits & 1 and not _is_folder(i)}
    plain = {windows_key(i.filename) for i in infos if not i.flag_bits & 1}
    written = sorted(windows_key(p) for p in run.files() if windows_key(p) in encrypted - plain)
    if written:
        found.append(('wrong-password-file', 'with a wrong password, files of encrypted entries written: %s' % written))
    return found
