"""What a Windows reader must make of a zip archive, worked out from independent readers
on Linux: python's zipfile and Info-ZIP unzip, and for the data of entries those two do
not read (methods zipfile lacks, such as deflate64, implode and shrink), 7-Zip and
libarchive's bsdtar.

The rules, and why (where both readers are wrong for Windows, the rule says so):

1. The central directory lists the entries, in its order. zipfile walks the directory by
   its size and never looks at the end record's entry count; unzip reads on past the
   count too (and reports the mismatch, exit 3). So an end record that counts fewer
   entries than the directory holds does not make the others go away.
2. An entry's data is good when a reader gives bytes whose CRC-32 and length are the
   central header's. zipfile checks the CRC as it reads and raises at the end; it does
   not check the length when deflate data ends early, so the length is checked here.
   unzip writes a file even when its CRC is wrong (and reports "bad CRC"): its file
   counts only when CRC and length match. The same holds for the files 7zz and bsdtar
   write, which are asked when neither zipfile nor unzip gave good data. unzip, 7zz and
   bsdtar take some of an entry's fields (method, flags, sizes) from its local header;
   Windows readers, as zipfile, take the central directory's. So these readers (unzip
   again among them) read a copy whose local headers carry the central directory's. zipfile refuses an entry whose local header
   spells the name differently from the central directory, and one whose local header
   has flag bits it does not support; unzip and Windows readers go by the central
   directory, so when unzip gives bytes that check out, the entry is good.
3. The Windows path of a name: split at "/" and "\\", empty and "." parts dropped, case
   ignored. Both readers are wrong here for Windows: unzip turns "\\" into "/" only in
   archives made on DOS hosts and otherwise keeps it as a character of the file name,
   zipfile always keeps it; on Windows it separates folders.
4. Entries that land on one Windows path (the same name, a case variant, "\\" for "/")
   make one file: with overwrite on, the later entry in directory order wins. unzip -o
   on Linux does that for exact duplicates but writes case variants as separate files
   (a case-sensitive file system: wrong for Windows); zipfile has no opinion.
5. A folder entry is one whose name ends in "/" or "\\", or one made on a DOS, NTFS or
   VFAT host with the directory attribute and no data: Windows tools follow that
   attribute, both readers only look at the trailing slash (and make an empty file).
6. When zipfile refuses the whole archive (a damaged extra field, a cut directory),
   unzip alone is the oracle, and only when it extracted without any error (exit 0 or
   1) and every name is ASCII (beyond that unzip maps names to the Linux locale); its
   listing (-Z1) gives the directory order for rule 4. Otherwise there is no oracle for
   the archive and only the checks that need none apply.
7. A name flagged UTF-8 that is not valid UTF-8 has no oracle: zipfile refuses the
   archive, unzip writes the raw bytes as a Linux name, Windows readers put U+FFFD in
   place of the bad bytes.
8. When zipfile lists fewer entries than the file holds central headers, there is no
   oracle. Both readers are wrong there: zipfile reads only as much directory as the end
   record's size says and drops the rest without a word (all of it for a size of 0),
   and unzip, which finds the directory by its offset and "compensates", may then stop
   on its own bomb detection ("not enough memory for bomb detection") and write nothing.
   (A central-header signature inside an entry's data can also lead here; that case
   only loses the oracle.)
9. 7zz and bsdtar read a copy of the archive whose local headers carry the central
   directory's CRC and sizes: 7zz writes nothing for an entry whose local header
   disagrees ("Headers Error") and bsdtar goes by the local header, where zipfile, unzip
   and Windows readers go by the central directory.
"""

import copy
import os
import struct
import subprocess
import zipfile
import zlib

from checks import Entry, Expectation, windows_key

DOS_HOSTS = {0, 10, 11, 14}
MAX_ORACLE_SIZE = 64 << 20
UNZIP_TIMEOUT = 20


class OracleEntry(Entry):
    def __init__(self, name, key, folder, crc, size):
        super().__init__(name, key, folder)
        self.crc = crc
        self.size = size
        self.zipfile_good = False
        self.unzip_good = False
        self.other_readers = []  # which of 7zz and bsdtar gave good data zipfile and unzip did not
        self.zipfile_lacks_method = False

    def checks_out(self, data):
        return data is not None and len(data) == self.size and zlib.crc32(data) == self.crc


def _is_folder(info):
    if info.orig_filename.endswith(('/', '\\')):
        return True
    host = info.create_system
    return host in DOS_HOSTS and bool(info.external_attr & 0x10) and info.file_size == 0


def _local_name(zf, info):
    """The name as the local header spells it, decoded as zipfile decodes it."""
    zf.fp.seek(info.header_offset)
    header = zf.fp.read(30)
    flags, = struct.unpack_from('<H', header, 6)
    length, = struct.unpack_from('<H', header, 26)
    raw = zf.fp.read(length)
    return raw.decode('utf-8' if flags & 0x800 else 'cp437', errors='replace')


def _read_limited(zf, info):
    with zf.open(info) as member:
        return member.read(MAX_ORACLE_SIZE + 1)


def _zipfile_read(zf, info):
    """The entry's data by zipfile, or the reason it gave none. Two of zipfile's refusals
    are no reason to doubt the data (rule 2): a local header spelling the name
    differently from the directory, and (in newer versions) data running into the next
    entry's header, its guard against zip bombs; whether to refuse overlapping entries
    is the program's own policy (it refuses such archives whole). So zipfile reads again
    without those two checks."""
    try:
        return _read_limited(zf, info), None
    except zipfile.BadZipFile as error:
        if 'File name in directory' not in str(error) and 'Overlapped entries' not in str(error):
            return None, 'zipfile: %s' % error
    except Exception as error:  # zipfile raises many kinds on damaged data
        return None, 'zipfile: %s: %s' % (type(error).__name__, error)
    relaxed = copy.copy(info)
    try:
        relaxed.orig_filename = _local_name(zf, info)
        if hasattr(info, '_end_offset'):  # only where zipfile has the guard
            relaxed._end_offset = None
        return _read_limited(zf, relaxed), None
    except Exception as error:
        return None, 'zipfile: %s: %s' % (type(error).__name__, error)


def _extract(command, out):
    """A tool's exit code and every file it wrote under out, by relative path."""
    os.makedirs(out)
    try:
        result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=UNZIP_TIMEOUT)
        code = result.returncode
    except subprocess.TimeoutExpired:
        code = 'timeout'
    files = {}
    for root, _, names in os.walk(out):
        for name in names:
            full = os.path.join(root, name)
            if os.path.isfile(full) and not os.path.islink(full):
                with open(full, 'rb') as f:
                    files[os.path.relpath(full, out)] = f.read()
    return code, files


def _unzip(path, out):
    return _extract(['unzip', '-o', '-qq', '-P', 'x', path, '-d', out], out)


# The other readers, for entries neither zipfile nor unzip read: a wrong password so that
# 7zz never waits for one.
OTHER_READERS = {
    '7zz': lambda path, out: ['7zz', 'x', '-y', '-bd', '-bso0', '-bse0', '-px', '-o' + out, path],
    'bsdtar': lambda path, out: ['bsdtar', '-x', '-f', path, '-C', out],
    'unzip': lambda path, out: ['unzip', '-o', '-qq', '-P', 'x', path, '-d', out],
}


# Local header fields a reader may go by, and their offsets from the signature.
LOCAL_FIELDS = (('flag_bits', 6, 'H'), ('compress_type', 8, 'H'), ('CRC', 14, 'I'), ('compress_size', 18, 'I'),
                ('file_size', 22, 'I'))


def _with_central_fields(zf, path, copy):
    """A copy of the archive whose local headers give the central directory's method,
    flags, CRC and sizes (rule 2); path itself when they already do. Sizes that do not
    fit, or that the local header leaves to zip64 fields, stay as they are."""
    with open(path, 'rb') as f:
        data = bytearray(f.read())
    changed = False
    for info in zf.infolist():
        start = info.header_offset
        if data[start:start + 4] != b'PK\x03\x04' or start + 30 > len(data):
            continue
        for field, offset, kind in LOCAL_FIELDS:
            value = getattr(info, field)
            old = struct.unpack_from('<' + kind, data, start + offset)[0]
            if kind == 'I' and field != 'CRC' and (value >= 0xFFFFFFFF or old == 0xFFFFFFFF):
                continue
            if old != value:
                struct.pack_into('<' + kind, data, start + offset, value)
                changed = True
    if not changed:
        return path
    with open(copy, 'wb') as f:
        f.write(data)
    return copy


def _by_key(files):
    by_key = {}
    for rel, data in files.items():
        by_key.setdefault(windows_key(rel), []).append(data)
    return by_key


def _unzip_order(path):
    """The names in directory order, when they are plain ASCII (rule 6)."""
    try:
        result = subprocess.run(['unzip', '-Z1', path], stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=UNZIP_TIMEOUT)
    except subprocess.TimeoutExpired:
        return None
    if result.returncode not in (0, 1) or not result.stdout.isascii():
        return None
    return result.stdout.decode('ascii').splitlines()


def _from_zipfile(zf, unzip_files, other_readers):
    """other_readers: () -> {reader: files}, run only when some entry needs them."""
    unzip_by_key = _by_key(unzip_files)
    others = None
    entries = []
    for info in zf.infolist():
        entry = OracleEntry(info.orig_filename, windows_key(info.orig_filename), _is_folder(info), info.CRC,
                            info.file_size)
        entries.append(entry)
        if entry.folder:
            continue
        data, problem = _zipfile_read(zf, info)
        entry.zipfile_lacks_method = problem is not None and 'NotImplementedError' in problem
        entry.zipfile_good = entry.checks_out(data)
        entry.unzip_good = any(entry.checks_out(d) for d in unzip_by_key.get(entry.key, []))
        if entry.zipfile_good:
            entry.content = data
        elif entry.unzip_good:
            entry.content = next(d for d in unzip_by_key[entry.key] if entry.checks_out(d))
        else:
            if others is None:
                others = {reader: _by_key(files) for reader, files in other_readers().items()}
            for reader, by_key in sorted(others.items()):
                good = [d for d in by_key.get(entry.key, []) if entry.checks_out(d)]
                if good:
                    entry.content = good[0]
                    entry.other_readers.append(reader)
            if entry.content is None:
                entry.problem = problem or 'its data does not match its CRC or size'
    return entries


def _compare_readers(entries, unzip_code, unzip_files):
    """[('agree', '')], or one ('disagree: ...', detail) for each way they differed.
    Entries an exact duplicate later in the directory replaced are left out: unzip
    overwrote them."""
    notes = {}
    for i, entry in enumerate(entries):
        if entry.folder or any(e.name == entry.name for e in entries[i + 1:]):
            continue
        if entry.other_readers:
            notes.setdefault('only %s read an entry' % ' and '.join(entry.other_readers), entry.name)
        elif entry.zipfile_good and not entry.unzip_good:
            notes.setdefault('disagree: unzip gave no good data for an entry zipfile read', entry.name)
        elif entry.unzip_good and entry.zipfile_lacks_method:
            notes.setdefault('zipfile lacks the method; unzip read an entry', entry.name)
        elif entry.unzip_good and not entry.zipfile_good:
            notes.setdefault('disagree: zipfile refused an entry unzip read with a good CRC', entry.name)
    good = {}
    for entry in entries:
        if entry.content is not None:
            good.setdefault(entry.key, []).append(entry.content)
    for rel, data in unzip_files.items():
        if data not in good.get(windows_key(rel), []):
            notes.setdefault('disagree: unzip wrote a file with damaged data', rel)
    if unzip_code not in (0, 1) and not notes:
        notes['disagree: unzip reported errors for data that checks out'] = 'exit %s' % unzip_code
    return sorted(notes.items()) or [('agree', '')]


def _from_unzip(path, unzip_code, unzip_files):
    """Rule 6: unzip alone, when it met no error."""
    order = _unzip_order(path) if unzip_code in (0, 1) else None
    if order is None:
        return None
    entries = []
    written = {windows_key(rel): (rel, data) for rel, data in unzip_files.items()}
    exact = {rel.replace(os.sep, '/'): data for rel, data in unzip_files.items()}
    for name in order:
        key = windows_key(name)
        folder = name.endswith(('/', '\\'))
        data = exact.get(name.replace('\\', '/'), written.get(key, (None, None))[1])
        entry = OracleEntry(name, key, folder, zlib.crc32(data) if data is not None else 0,
                            len(data) if data is not None else 0)
        entry.content = None if folder else data
        entry.unzip_good = data is not None
        if data is None and not folder:
            entry.problem = 'unzip wrote nothing for it'
        entries.append(entry)
    return entries


def _central_header_signatures(path):
    with open(path, 'rb') as f:
        return f.read().count(b'PK\x01\x02')


def expect(path, scratch):
    """The expectation for the archive at path; scratch is an empty folder to use."""
    unzip_code, unzip_files = _unzip(path, os.path.join(scratch, 'unzip'))

    def other_readers():
        with zipfile.ZipFile(path) as zf:
            source = _with_central_fields(zf, path, os.path.join(scratch, 'central-fields.zip'))
        readers = {reader: command for reader, command in OTHER_READERS.items() if reader != 'unzip' or source != path}
        outs = {reader: os.path.join(scratch, 'other-' + reader) for reader in readers}
        return {reader: _extract(command(source, outs[reader]), outs[reader])[1] for reader, command in readers.items()}

    try:
        with zipfile.ZipFile(path) as zf:
            listed, present = len(zf.infolist()), _central_header_signatures(path)
            if listed < present:  # rule 8
                return Expectation(None, [], [('no oracle: central headers beyond the directory size',
                                               'zipfile lists %d of %d; unzip exit %s' % (listed, present, unzip_code))])
            entries = _from_zipfile(zf, unzip_files, other_readers)
    except UnicodeDecodeError as error:
        return Expectation(None, [], [('no oracle: a name flagged UTF-8 is not', str(error))])
    except Exception as error:  # the archive as a whole: BadZipFile, OSError, struct.error...
        entries = _from_unzip(path, unzip_code, unzip_files)
        if entries is None:
            return Expectation(None, [], [('no oracle: both refused the archive',
                                           'zipfile: %s; unzip exit %s' % (error, unzip_code))])
        return Expectation('unzip', entries, [('zipfile refused the archive, unzip read it', str(error))])
    return Expectation('zipfile', entries, _compare_readers(entries, unzip_code, unzip_files))
