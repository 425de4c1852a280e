"""Mutations of a zip archive, each a small named change that keeps most of it intact.

A mutation takes (rng, data, layout) and gives new bytes and a short description, or
None when it does not apply to this archive (then another is drawn). The layout is
found once per archive by locate(); it only needs to be good enough to aim at fields.
"""

import zlib

EOCD = b'PK\x05\x06'
CENTRAL = b'PK\x01\x02'
LOCAL = b'PK\x03\x04'
ESCAPE_NAME = 'tolvane-fuzz-escape.txt'

# Central header field offsets (from the signature) and sizes.
CD_FIELDS = {
    'version-made-by': (4, 2), 'flags': (8, 2), 'method': (10, 2), 'crc': (16, 4),
    'compressed-size': (20, 4), 'uncompressed-size': (24, 4), 'name-length': (28, 2),
    'extra-length': (30, 2), 'comment-length': (32, 2), 'external-attributes': (38, 4),
    'local-offset': (42, 4),
}
LOCAL_FIELDS = {
    'flags': (6, 2), 'method': (8, 2), 'crc': (14, 4), 'compressed-size': (18, 4),
    'uncompressed-size': (22, 4), 'name-length': (26, 2), 'extra-length': (28, 2),
}
EOCD_FIELDS = {
    'entries-on-disk': (8, 2), 'entries-total': (10, 2), 'size': (12, 4), 'offset': (16, 4),
    'comment-length': (20, 2),
}
ZIP64_EOCD_FIELDS = {'entries-on-disk': (24, 8), 'entries-total': (32, 8)}
CENTRAL_SIZE = 46
EOCD_SIZE = 22
LOCAL_SIZE = 30


class Entry:
    def __init__(self, central, local, name):
        self.central = central  # position of the central header
        self.local = local      # position of the local header, None when not found
        self.name = name        # raw name bytes


class Layout:
    def __init__(self, eocd, entries):
        self.eocd = eocd
        self.entries = entries


def locate(data):
    """The end record and each central header with its local header, or None."""
    eocd = data.rfind(EOCD)
    if eocd < 0 or eocd + EOCD_SIZE > len(data):
        return None
    entries = []
    at = data.find(CENTRAL)
    while 0 <= at and at + CENTRAL_SIZE <= len(data) and data[at:at + 4] == CENTRAL:
        header = Entry(at, None, b'')
        name_length = _central(data, header, 'name-length')
        header.name = bytes(data[at + CENTRAL_SIZE:at + CENTRAL_SIZE + name_length])
        entries.append(header)
        at += CENTRAL_SIZE + name_length + _central(data, header, 'extra-length') + _central(data, header, 'comment-length')
    # Local headers by their names, in order (offsets may be shifted by a stub).
    search = 0
    for entry in entries:
        found = data.find(LOCAL, search)
        if found < 0:
            break
        entry.local = found
        search = found + 4
    return Layout(eocd, entries) if entries else None


def _set(data, at, size, value):
    value &= (1 << (8 * size)) - 1
    data[at:at + size] = value.to_bytes(size, 'little')


def _get(data, at, size):
    return int.from_bytes(data[at:at + size], 'little')


def _field(data, base, table, field):
    at, size = table[field]
    return _get(data, base + at, size)


def _set_field(data, base, table, field, value):
    at, size = table[field]
    _set(data, base + at, size, value)


def _central(data, entry, field):
    return _field(data, entry.central, CD_FIELDS, field)


def _local(data, entry, field):
    return _field(data, entry.local, LOCAL_FIELDS, field)


def _data_start(data, entry):
    """Where an entry's data starts, by its local header."""
    return entry.local + LOCAL_SIZE + _local(data, entry, 'name-length') + _local(data, entry, 'extra-length')


def _pick_entry(rng, layout, need_local=False):
    candidates = [e for e in layout.entries if e.local is not None or not need_local]
    return rng.choice(candidates) if candidates else None


def _number_change(rng, old, size):
    """A new value for a field of size bytes: near the old one, an extreme, or random."""
    limit = (1 << (8 * size)) - 1
    choices = [old + 1, old - 1, old + rng.randint(2, 64), old - rng.randint(2, 64), 0, limit,
               old ^ (1 << rng.randrange(8 * size)), rng.randint(0, limit), old * 2]
    return rng.choice([c for c in choices if 0 <= c <= limit and c != old])


def truncate(rng, data, layout):
    cut = rng.choice([rng.randrange(len(data)), len(data) - rng.randint(1, 30),
                      layout.eocd if layout else rng.randrange(len(data))])
    cut = max(0, cut)
    return data[:cut], 'truncated to %d of %d bytes' % (cut, len(data))


def flip_bytes(rng, data, layout):
    out = bytearray(data)
    count = rng.choice([1, 1, 2, 4, 16])
    places = []
    for _ in range(count):
        at = rng.randrange(len(out))
        out[at] ^= rng.randint(1, 255)
        places.append(at)
    return bytes(out), 'flipped bytes at %s' % places


def change_counts(rng, data, layout):
    if not layout:
        return None
    out = bytearray(data)
    real = len(layout.entries)
    count = rng.choice([real - 1, real - 2, 0, real + 1, real + rng.randint(2, 100), 0xFFFF])
    count = max(0, min(count, 0xFFFF))
    fields = rng.choice([('entries-on-disk',), ('entries-total',), ('entries-on-disk', 'entries-total')])
    for field in fields:
        _set_field(out, layout.eocd, EOCD_FIELDS, field, count)
    which = ' and '.join(fields)
    # zip64 archives keep the counts in their zip64 end record too.
    zip64 = bytes(out).rfind(b'PK\x06\x06', 0, layout.eocd)
    if zip64 >= 0 and rng.random() < 0.7:
        for field in ZIP64_EOCD_FIELDS:
            _set_field(out, zip64, ZIP64_EOCD_FIELDS, field, count)
    return bytes(out), 'end record %s: %d (real %d)' % (which, count, real)


def change_directory_fields(rng, data, layout):
    if not layout:
        return None
    out = bytearray(data)
    field = rng.choice(['size', 'offset', 'comment-length'])
    at, size = EOCD_FIELDS[field]
    old = _get(out, layout.eocd + at, size)
    new = _number_change(rng, old, size)
    _set(out, layout.eocd + at, size, new)
    return bytes(out), 'end record %s %d -> %d' % (field, old, new & ((1 << 8 * size) - 1))


def change_central_field(rng, data, layout):
    if not layout:
        return None
    entry = _pick_entry(rng, layout)
    field = rng.choice(list(CD_FIELDS))
    at, size = CD_FIELDS[field]
    out = bytearray(data)
    old = _get(out, entry.central + at, size)
    if field == 'method':
        new = rng.choice([0, 8, 1, 12, 14, 99, old ^ 8, 6, 9])
    elif field == 'flags':
        new = old ^ rng.choice([0x0001, 0x0008, 0x0800, 0x0040, 0x0020])
    elif field == 'external-attributes':
        new = old ^ rng.choice([0x10, 0xA000 << 16, 0x4000 << 16])
    elif field == 'version-made-by':
        new = (old & 0xFF) | (rng.choice([0, 3, 10, 11, 14, 19]) << 8)
    else:
        new = _number_change(rng, old, size)
    _set(out, entry.central + at, size, new)
    return bytes(out), 'central %s of %r: %d -> %d' % (field, entry.name, old, _get(out, entry.central + at, size))


def change_local_field(rng, data, layout):
    entry = _pick_entry(rng, layout, need_local=True) if layout else None
    if not entry:
        return None
    field = rng.choice(list(LOCAL_FIELDS))
    at, size = LOCAL_FIELDS[field]
    out = bytearray(data)
    old = _get(out, entry.local + at, size)
    new = rng.choice([0, 8, 99]) if field == 'method' else _number_change(rng, old, size)
    _set(out, entry.local + at, size, new)
    return bytes(out), 'local %s of %r: %d -> %d' % (field, entry.name, old, _get(out, entry.local + at, size))


def corrupt_crc(rng, data, layout):
    entry = _pick_entry(rng, layout) if layout else None
    if not entry:
        return None
    out = bytearray(data)
    _set_field(out, entry.central, CD_FIELDS, 'crc', _central(data, entry, 'crc') ^ (1 << rng.randrange(32)))
    return bytes(out), 'central CRC of %r flipped' % entry.name


def _rename(data, layout, entry, new_name):
    """Writes new_name (same length) over the entry's name in both headers."""
    out = bytearray(data)
    assert len(new_name) == len(entry.name)
    out[entry.central + CENTRAL_SIZE:entry.central + CENTRAL_SIZE + len(new_name)] = new_name
    local_name = entry.local + LOCAL_SIZE if entry.local is not None else None
    if local_name is not None and data[local_name:local_name + len(entry.name)] == entry.name:
        out[local_name:local_name + len(new_name)] = new_name
    return bytes(out)


def _files(layout):
    return [e for e in layout.entries if e.name and not e.name.endswith(b'/')]


def collide_names(rng, data, layout):
    """Two entries on one Windows path: the same name, a case variant, or "\\" for "/"."""
    files = _files(layout) if layout else []
    if len(files) < 2:
        return None
    first, second = rng.sample(files, 2)
    if rng.random() < 0.5:
        # The largest entry as the one collided with: when it comes first on the path,
        # the order the two are written in matters most.
        first = max(files, key=lambda e: _central(data, e, 'uncompressed-size'))
        second = rng.choice([e for e in files if e is not first])
    kind = rng.choice(['case', 'same', 'backslash'])
    if kind == 'same':
        same_length = [e for e in files if e is not first and len(e.name) == len(first.name)]
        if not same_length:
            kind = 'case'
        else:
            second = rng.choice(same_length)
            return _rename(data, layout, second, first.name), 'renamed %r to %r (a duplicate)' % (second.name,
                                                                                                  first.name)
    if kind == 'backslash' and b'/' in first.name:
        variant = first.name.replace(b'/', b'\\')
        return _rename(data, layout, first, variant), 'renamed %r to %r (backslashes)' % (first.name, variant)
    # A case variant of an existing name, written over the other entry's name when the
    # lengths match, else over the entry itself plus a duplicate of the entry before it.
    same_length = [e for e in files if e is not first and len(e.name) == len(first.name)]
    variant = first.name.upper() if first.name.upper() != first.name else first.name.lower()
    if variant == first.name:
        return None
    if same_length:
        second = rng.choice(same_length)
        return _rename(data, layout, second, variant), 'renamed %r to %r (case collides with %r)' % (
            second.name, variant, first.name)
    return None


def duplicate_entry(rng, data, layout):
    """Adds a central header copy pointing at the same local header (shared data)."""
    entry = _pick_entry(rng, layout) if layout else None
    if not entry:
        return None
    start = entry.central
    name_length = _central(data, entry, 'name-length')
    length = CENTRAL_SIZE + name_length + _central(data, entry, 'extra-length') + _central(data, entry, 'comment-length')
    header = bytearray(data[start:start + length])
    variant = rng.choice(['same', 'case'])
    if variant == 'case':
        header[CENTRAL_SIZE:CENTRAL_SIZE + name_length] = bytes(header[CENTRAL_SIZE:CENTRAL_SIZE + name_length]).swapcase()
    if data.rfind(b'PK\x06\x06', 0, layout.eocd) >= 0:
        return None  # the zip64 records would need the same care; not worth it
    out = bytearray(data)
    out[layout.eocd:layout.eocd] = header
    eocd = layout.eocd + len(header)
    for field in ('entries-on-disk', 'entries-total'):
        _set_field(out, eocd, EOCD_FIELDS, field, _field(out, eocd, EOCD_FIELDS, field) + 1)
    _set_field(out, eocd, EOCD_FIELDS, 'size', _field(out, eocd, EOCD_FIELDS, 'size') + len(header))
    return bytes(out), 'added a %s-name copy of the central header of %r (overlapping data)' % (variant,
                                                                                              entry.name)


def overlap_data(rng, data, layout):
    """Points one entry's local offset at another's header: two entries share data."""
    if not layout or len(layout.entries) < 2:
        return None
    first, second = rng.sample(layout.entries, 2)
    out = bytearray(data)
    _set_field(out, second.central, CD_FIELDS, 'local-offset', _central(data, first, 'local-offset'))
    return bytes(out), 'local offset of %r set to that of %r' % (second.name, first.name)


def escaping_name(rng, data, layout):
    """Renames an entry to one that climbs out or is absolute (length kept by padding)."""
    files = _files(layout) if layout else []
    if not files:
        return None
    entry = rng.choice(files)
    prefix = rng.choice([b'../', b'..\\', b'/', b'\\', b'C:\\', b'C:', b'//server/share/', b'sub/../../'])
    new = prefix + ESCAPE_NAME.encode()
    if len(new) > len(entry.name):
        return None
    new = prefix + b'x' * (len(entry.name) - len(new)) + ESCAPE_NAME.encode()
    return _rename(data, layout, entry, new), 'renamed %r to %r' % (entry.name, new)


def trailing_junk(rng, data, layout):
    junk = bytes(rng.getrandbits(8) for _ in range(rng.randint(1, 200)))
    return data + junk, 'appended %d junk bytes' % len(junk)


COMPRESSED_METHODS = (1, 6, 8, 9)  # shrink, implode, deflate, deflate64


def corrupt_compressed(rng, data, layout):
    """Changes a byte inside a compressed entry's data and fixes nothing else."""
    if not layout:
        return None
    compressed = [e for e in layout.entries if e.local is not None and _local(data, e, 'method') in COMPRESSED_METHODS]
    if not compressed:
        return None
    entry = rng.choice(compressed)
    start = _data_start(data, entry)
    size = _central(data, entry, 'compressed-size')
    if size == 0 or size == 0xFFFFFFFF or start + size > len(data):
        return None
    out = bytearray(data)
    at = start + rng.randrange(size)
    out[at] ^= rng.randint(1, 255)
    return bytes(out), 'method %d data of %r changed at %d' % (_local(data, entry, 'method'), entry.name, at)


def recompute_crc_after_flip(rng, data, layout):
    """Changes a stored entry's data and sets the matching CRC: a damaged entry that
    checks out, which every reader must take as written."""
    if not layout:
        return None
    stored = [e for e in layout.entries if e.local is not None and _local(data, e, 'method') == 0
              and _central(data, e, 'compressed-size') not in (0, 0xFFFFFFFF) and not (_central(data, e, 'flags') & 8)]
    if not stored:
        return None
    entry = rng.choice(stored)
    start = _data_start(data, entry)
    size = _central(data, entry, 'compressed-size')
    out = bytearray(data)
    out[start + rng.randrange(size)] ^= rng.randint(1, 255)
    crc = zlib.crc32(bytes(out[start:start + size]))
    _set_field(out, entry.central, CD_FIELDS, 'crc', crc)
    _set_field(out, entry.local, LOCAL_FIELDS, 'crc', crc)
    return bytes(out), 'stored data of %r changed with its CRC made to match' % entry.name


MUTATIONS = [
    (truncate, 2), (flip_bytes, 3), (change_counts, 3), (change_directory_fields, 2),
    (change_central_field, 5), (change_local_field, 3), (corrupt_crc, 1), (collide_names, 5),
    (duplicate_entry, 2), (overlap_data, 1), (escaping_name, 1), (trailing_junk, 1),
    (corrupt_compressed, 2), (recompute_crc_after_flip, 1),
]


def mutate(rng, data, rounds):
    """Applies rounds mutations one after the other; gives the bytes and what was done."""
    done = []
    for _ in range(rounds):
        layout = locate(data)
        functions = [f for f, weight in MUTATIONS for _ in range(weight)]
        for _ in range(20):
            result = rng.choice(functions)(rng, data, layout)
            if result is not None and result[0]:
                data, what = result
                done.append(what)
                break
    return data, done
