#!/usr/bin/python3
"""make-encoding-fixtures.py OUT_DIR

The encodings' oracle fixtures: encoded inputs made by real tools and by our own encoders
below, each beside what an independent decoder makes of it, listed in OUT_DIR/cases.tsv
(kind, name, input file, expected file, options), which oracle_test.cpp reads:

- yenc: python3-sabyenc (its encoder, and decode_usenet_chunks on the raw, dot-stuffed
  article) and uudeview (on the saved file) on sabyenc's, uuenview's and our own bodies
  (every line length, LF lines, escaped everything, dots and blanks left plain).
  uudeview is asked only of lines up to 254 bytes: it reads yEnc through a 255-byte
  buffer and corrupts longer lines (a known fault, not copied).
- base64: binascii.a2b_base64 (Python's email reads base64 through it) on
  base64.encodebytes and on text with blanks, strays and other line shapes; uudeview on
  a MIME message.
- qp: binascii.a2b_qp on quopri's encoding, CR LF and LF; on text with blanks added at
  line ends, the oracle is a2b_qp of the text with them removed (RFC 2045 6.7 drops them,
  binascii keeps them).
- xx: uuenview -x's data lines, decoded by uudeview; judge: the first data line of
  uuenview -u and -x, with the encoding it is in.
- binhex: our encoder's files (no tool here writes BinHex), decoded by uudeview.

Every oracle's answer is also held to the data it was made from; one that differs is
reported here and the run fails, since a fixture would then test nothing.
Runs under Debian's /usr/bin/python3, which has sabyenc3.
"""
import base64
import binascii
import os
import quopri
import random
import shutil
import subprocess
import sys
import tempfile
import zlib

import sabyenc3

sys.dont_write_bytecode = True
out = os.path.abspath(sys.argv[1])
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
rows = []
failures = []


def save(name, data):
    path = os.path.join(out, name)
    with open(path, 'wb') as f:
        f.write(data)
    return name


def case(kind, name, text, expected, options='-', original=None):
    if original is not None and expected != original:
        failures.append('%s %s: the oracle does not give back the data it was made from' % (kind, name))
    rows.append('\t'.join([kind, name, save(name + '.in', text), save(name + '.out', expected), options]))


def uudeview(message):
    """What uudeview -i writes for a message: {name: bytes}. A block alone, without a
    header before it, is given one: uudeview finds no data in a file of one or two xx
    lines by themselves."""
    if not message.startswith((b'Subject:', b'MIME-Version:')):
        message = b'Subject: data.bin\n\n' + message
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, 'message')
        with open(source, 'wb') as f:
            f.write(message)
        target = os.path.join(work, 'out')
        os.makedirs(target)
        subprocess.run(['uudeview', '-i', '-o', '-q', '-p', target + '/', source], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        found = {}
        for name in os.listdir(target):
            with open(os.path.join(target, name), 'rb') as f:
                found[name] = f.read()
        return found


def uuenview(flag, data, name='data.bin'):
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, name)
        with open(path, 'wb') as f:
            f.write(data)
        return subprocess.run(['uuenview', flag, path], check=True, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=120).stdout


rng = random.Random(33)


def awkward(size):
    """Random bytes, a third of them those whose yEnc form is critical or a line's edge."""
    data = bytearray(rng.randbytes(size))
    for i in range(0, size, 3):
        data[i] = rng.choice([214, 224, 227, 19, 4, 246, 223, 79])
    return bytes(data)


# yEnc, by our own encoder: every quirk real posts carry.
def yenc_body(data, line=128, escape_all=False, plain_dots=True, plain_blanks=True, eol=b'\r\n'):
    lines, current = [], bytearray()
    for i, byte in enumerate(data):
        e = (byte + 42) & 255
        at_start = not current
        at_end = len(current) + 1 >= line or i + 1 == len(data)
        escape = e in (0, 10, 13, 61)
        escape |= not plain_dots and at_start and e == 46
        escape |= not plain_blanks and (at_start or at_end) and e in (9, 32)
        if escape_all:
            # Not where the escaped form would be a line end, a NUL (no real post holds
            # one, and uudeview's C strings end at it) or, at a line start, "=y".
            escaped = (e + 64) & 255
            escape |= escaped not in (0, 10, 13) and not (at_start and escaped == ord('y'))
        current += bytes([61, (e + 64) & 255]) if escape else bytes([e])
        if len(current) >= line:
            lines.append(bytes(current))
            current = bytearray()
    if current:
        lines.append(bytes(current))
    return b''.join(l + eol for l in lines)


def dot_stuffed(body):
    return b''.join(b'.' + l if l.startswith(b'.') else l for l in body.splitlines(keepends=True))


def yenc_article(body, data, eol=b'\r\n', name='data.bin'):
    crc = zlib.crc32(data)
    return (b'=ybegin line=128 size=%d name=%s' % (len(data), name.encode()) + eol + body
            + b'=yend size=%d crc32=%08x' % (len(data), crc) + eol)


def sabyenc_decoded(raw_article):
    decoded, _name, crc_correct = sabyenc3.decode_usenet_chunks([raw_article])
    return decoded, crc_correct


yenc_styles = [
    ('sabyenc-128', None),
    ('own-128', {}),
    ('own-lf', {'eol': b'\n'}),
    ('own-254', {'line': 254}),
    ('own-255', {'line': 255}),
    ('own-1000', {'line': 1000}),
    ('own-7', {'line': 7}),
    ('own-escape-all', {'escape_all': True}),
    ('own-plain-edges', {'plain_dots': True, 'plain_blanks': True}),
    ('own-escaped-edges', {'plain_dots': False, 'plain_blanks': False}),
]
for size in (0, 1, 130, 10000, 250000):
    for style, options in yenc_styles:
        data = awkward(size) if size % 2 else rng.randbytes(size)
        eol = (options or {}).get('eol', b'\r\n')
        body = sabyenc3.encode(data)[0] + b'\r\n' if options is None else yenc_body(data, **options)
        if options is None and size == 0:
            body = b''
        name = 'yenc-%s-%d' % (style, size)
        saved = yenc_article(body, data, eol)
        crc = 'crc=%08x' % zlib.crc32(data)
        # sabyenc refuses a part with no bytes ("Could not get filename"): its answer is
        # its output's length.
        if eol == b'\r\n' and size:
            raw = b'222 0 <part@example>\r\n' + yenc_article(dot_stuffed(body), data) + b'.\r\n'
            decoded, crc_correct = sabyenc_decoded(raw[raw.index(b'=ybegin'):])
            if not crc_correct:
                failures.append(name + ': sabyenc says its CRC failed')
            case('yenc', name + '-raw-sabyenc', raw, decoded, 'raw,' + crc, data)
        longest = max((len(l) for l in body.splitlines()), default=0)
        if longest <= 254 and size:
            found = uudeview(saved)
            case('yenc', name + '-saved-uudeview', saved, found.get('data.bin', b''), crc, data)
        else:
            case('yenc', name + '-saved', saved, data, crc)
# uuenview's own yEnc.
for size in (1, 5000, 100000):
    data = rng.randbytes(size)
    encoded = uuenview('-y', data)
    case('yenc', 'yenc-uuenview-%d' % size, encoded, uudeview(encoded).get('data.bin', b''),
         'crc=%08x' % zlib.crc32(data), data)

# base64.
for size in (0, 1, 2, 3, 57, 1000, 100000):
    data = rng.randbytes(size)
    text = base64.encodebytes(data)
    case('base64', 'base64-encodebytes-%d' % size, text, binascii.a2b_base64(text), '-', data)
    crlf = text.replace(b'\n', b'\r\n')
    case('base64', 'base64-crlf-%d' % size, crlf, binascii.a2b_base64(crlf), '-', data)
    if size:
        ragged = b' \t'.join(text[i:i + 13] for i in range(0, len(text), 13)) + b'\r\n\r\n'
        case('base64', 'base64-blanks-%d' % size, ragged, binascii.a2b_base64(ragged), '-', data)
        stray = b''.join(text[i:i + 50] + b'*!~\x80' for i in range(0, len(text), 50))
        case('base64', 'base64-strays-%d' % size, stray, binascii.a2b_base64(stray), '-', data)
        message = (b'MIME-Version: 1.0\nContent-Type: application/octet-stream; name="data.bin"\n'
                   b'Content-Transfer-Encoding: base64\nContent-Disposition: attachment; filename="data.bin"\n\n'
                   + text)
        case('base64', 'base64-uudeview-%d' % size, text, uudeview(message).get('data.bin', b''), '-', data)

# quoted-printable.
for size in (0, 1, 100, 5000, 60000):
    raw = bytearray(rng.randbytes(size))
    for i in range(len(raw)):
        if raw[i] % 4:
            raw[i] = rng.choice(b'abc xyz\t=\n.')
    data = bytes(raw)
    text = quopri.encodestring(data)
    case('qp', 'qp-quopri-%d' % size, text, binascii.a2b_qp(text), '-', data)
    crlf = text.replace(b'\n', b'\r\n')
    case('qp', 'qp-crlf-%d' % size, crlf, binascii.a2b_qp(crlf), '-', data.replace(b'\n', b'\r\n'))
    padded = b''.join(l.rstrip(b'\r\n') + b' \t ' + l[len(l.rstrip(b'\r\n')):] for l in crlf.splitlines(True))
    stripped = b''.join(l.rstrip(b'\r\n').rstrip(b' \t') + l[len(l.rstrip(b'\r\n')):] for l in padded.splitlines(True))
    case('qp', 'qp-transport-blanks-%d' % size, padded, binascii.a2b_qp(stripped), '-',
         data.replace(b'\n', b'\r\n'))

# xxencode and the uu/xx judge.
for size in (1, 44, 45, 46, 1000, 30000):
    data = rng.randbytes(size)
    encoded = uuenview('-x', data)
    lines = encoded.splitlines(True)
    begin = next(i for i, l in enumerate(lines) if l.startswith(b'begin '))
    end = next(i for i, l in enumerate(lines) if l.strip() == b'end')
    body = b''.join(lines[begin + 1:end])
    found = uudeview(encoded).get('data.bin')
    if not found:
        # uudeview writes an empty file for some blocks of one line ("XXdata ... OK", 0
        # bytes: 44 bytes, 'g', with this seed), another of its silent failures. The data
        # uuenview encoded stands in for its answer there.
        print('make-encoding-fixtures: xx, %d bytes: uudeview wrote nothing; held to the data itself' % size)
        found = data
    case('xx', 'xx-uuenview-%d' % size, body, found, '-', data)
    case('judge', 'judge-xx-%d' % size, lines[begin + 1], b'xx')
    uu = uuenview('-u', data).splitlines(True)
    first = next(i for i, l in enumerate(uu) if l.startswith(b'begin ')) + 1
    case('judge', 'judge-uu-%d' % size, uu[first], b'uu')


# BinHex 4.0, by our own encoder.
def crc_hqx(data):
    return binascii.crc_hqx(data, 0).to_bytes(2, 'big')


def run_length(stream):
    out, i = bytearray(), 0
    while i < len(stream):
        byte, run = stream[i], 1
        while i + run < len(stream) and stream[i + run] == byte and run < 255:
            run += 1
        out += bytes([byte]) + (b'\x00' if byte == 0x90 else b'')
        if run >= 3:
            out += bytes([0x90, run])
        elif run == 2:
            out += bytes([byte]) + (b'\x00' if byte == 0x90 else b'')
        i += run
    return bytes(out)


def binhex(name, data, resource=b''):
    header = (bytes([len(name)]) + name + b'\x00' + b'TEXTttxt' + b'\x00\x00'
              + len(data).to_bytes(4, 'big') + len(resource).to_bytes(4, 'big'))
    stream = header + crc_hqx(header) + data + crc_hqx(data) + resource + crc_hqx(resource)
    stream = run_length(stream)
    alphabet = b'!"#$%&\'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr'
    chars, bits, count = bytearray(b':'), 0, 0
    for byte in stream:
        bits, count = bits << 8 | byte, count + 8
        while count >= 6:
            count -= 6
            chars.append(alphabet[(bits >> count) & 63])
    if count:
        chars.append(alphabet[(bits << (6 - count)) & 63])
    chars += b':'
    text = b'(This file must be converted with BinHex 4.0)\n'
    return text + b''.join(bytes(chars[i:i + 64]) + b'\n' for i in range(0, len(chars), 64))


for size in (1, 100, 5000, 70000):
    data = rng.randbytes(size)
    if size > 100:
        data = data[:size // 3] + b'\x90' * 300 + b'A' * 1000 + b'\x00' * 3 + data[size // 3:]
    text = binhex(b'data.bin', data, rng.randbytes(size // 2))
    found = uudeview(text)
    case('binhex', 'binhex-%d' % size, text, found.get('data.bin', b''), '-', data)

with open(os.path.join(out, 'cases.tsv'), 'w') as f:
    f.write('\n'.join(rows) + '\n')
print('make-encoding-fixtures: %d cases in %s' % (len(rows), out))
if failures:
    print('\n'.join(failures), file=sys.stderr)
    sys.exit(1)
