#!/usr/bin/env python3
"""make-encoding-seeds.py SEEDS_DIR

Seeds of the encodings' fuzz targets, made by small encoders of our own into SEEDS_DIR/
yenc, base64, qp, xx, binhex and message (beside the other targets' seeds, which make-seeds.py
makes first). Each seed decodes without a defect, which the targets check when
replay.sh runs them over their seeds (TOLVANE_FUZZ_WHOLE_SEEDS):

- yenc: a flag byte (1: dot-stuffing undone), then a part's body in a style real posts
  carry and its =yend line with the data's crc32=;
- base64, qp: text in the shapes mail carries; xx: data lines; binhex: a file's text
  after its "(This file must be converted" line.
- message: messages as they stand, and the settings of posts the target makes itself.
The inputs stay small (a few KiB): what the targets reach is reached as well there.
"""
import base64
import binascii
import os
import quopri
import random
import shutil
import sys
import zlib

out = os.path.abspath(sys.argv[1])
rng = random.Random(7)


def folder(target):
    path = os.path.join(out, target)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def save(path, label, data):
    with open(os.path.join(path, label), 'wb') as f:
        f.write(data)


def awkward(size):
    data = bytearray(rng.randbytes(size))
    for i in range(0, size, 3):
        data[i] = rng.choice([214, 224, 227, 19, 4, 246, 223, 79])
    return bytes(data)


def yenc_body(data, line, eol, escape_all=False):
    lines, current = [], bytearray()
    for byte in data:
        e = (byte + 42) & 255
        escaped = (e + 64) & 255
        escape = e in (0, 10, 13, 61) or (escape_all and escaped not in (10, 13) and
                                           not (not current and escaped == ord('y')))
        current += bytes([61, escaped]) if escape else bytes([e])
        if len(current) >= line:
            lines.append(bytes(current))
            current = bytearray()
    if current:
        lines.append(bytes(current))
    return b''.join(l + eol for l in lines)


yenc = folder('yenc')
for n, (size, line, eol, stuffed, escape_all) in enumerate([
        (3000, 128, b'\r\n', False, False), (3000, 128, b'\n', False, False), (2000, 1000, b'\r\n', False, False),
        (500, 3, b'\r\n', True, False), (2000, 128, b'\r\n', True, False), (1500, 64, b'\r\n', False, True),
        (0, 128, b'\r\n', False, False)]):
    data = awkward(size)
    body = yenc_body(data, line, eol, escape_all)
    if stuffed:
        body = b''.join(b'.' + l if l.startswith(b'.') else l for l in body.splitlines(True))
    tail = b'=yend size=%d crc32=%08x' % (len(data), zlib.crc32(data)) + eol
    save(yenc, 'part-%d' % n, bytes([1 if stuffed else 0]) + body + tail)

b64 = folder('base64')
for n, size in enumerate([0, 1, 2, 3, 100, 3000]):
    text = base64.encodebytes(rng.randbytes(size))
    save(b64, 'lf-%d' % n, text)
    save(b64, 'crlf-%d' % n, text.replace(b'\n', b'\r\n'))

qp = folder('qp')
for n, size in enumerate([1, 200, 3000]):
    raw = bytearray(rng.randbytes(size))
    for i in range(len(raw)):
        if raw[i] % 4:
            raw[i] = rng.choice(b'abc xyz\t=\n.')
    text = quopri.encodestring(bytes(raw))
    save(qp, 'lf-%d' % n, text)
    save(qp, 'crlf-%d' % n, text.replace(b'\n', b'\r\n'))

XX = b'+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz'
xx = folder('xx')
for n, size in enumerate([1, 45, 46, 1000]):
    data = rng.randbytes(size)
    lines = []
    for at in range(0, size, 45):
        chunk = data[at:at + 45]
        padded = chunk + bytes(-len(chunk) % 3)
        line = bytes([XX[len(chunk)]])
        for g in range(0, len(padded), 3):
            v = int.from_bytes(padded[g:g + 3], 'big')
            line += bytes(XX[(v >> s) & 63] for s in (18, 12, 6, 0))
        lines.append(line + b'\n')
    save(xx, 'lines-%d' % n, b''.join(lines))

BINHEX = b'!"#$%&\'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr'


def crc(data):
    return binascii.crc_hqx(data, 0).to_bytes(2, 'big')


def binhex_text(name, data, resource):
    header = (bytes([len(name)]) + name + b'\x00TEXTttxt\x00\x00' + len(data).to_bytes(4, 'big')
              + len(resource).to_bytes(4, 'big'))
    stream = header + crc(header) + data + crc(data) + resource + crc(resource)
    coded, i = bytearray(), 0
    while i < len(stream):
        byte, run = stream[i], 1
        while i + run < len(stream) and stream[i + run] == byte and run < 255:
            run += 1
        coded += bytes([byte]) + (b'\x00' if byte == 0x90 else b'')
        if run >= 3:
            coded += bytes([0x90, run])
        else:
            run = 1
        i += run
    chars, bits, count = bytearray(b':'), 0, 0
    for byte in coded:
        bits, count = bits << 8 | byte, count + 8
        while count >= 6:
            count -= 6
            chars.append(BINHEX[(bits >> count) & 63])
    if count:
        chars.append(BINHEX[(bits << (6 - count)) & 63])
    chars += b':'
    return b''.join(bytes(chars[k:k + 64]) + b'\n' for k in range(0, len(chars), 64))


binhex = folder('binhex')
for n, (size, resource) in enumerate([(0, 0), (10, 0), (2000, 300), (500, 0)]):
    data = rng.randbytes(size)
    if n == 3:
        data = b'\x90' * 300 + data + b'A' * 600
    save(binhex, 'file-%d' % n, binhex_text(b'file%d.bin' % n, data, rng.randbytes(resource)))


# message: a mode byte, then (even) a message as it stands, or (odd) the settings of a post
# the target makes from the bytes after them (see message_fuzzer.cpp).
message = folder('message')
payload = awkward(3000)
ybody = yenc_body(payload, 128, b'\n')
save(message, 'yenc-message', b'\x00Subject: a "f.bin" yEnc (1/1)\n\n=ybegin line=128 size=3000 name=f.bin\n' + ybody +
     b'=yend size=3000 crc32=%08x\n' % zlib.crc32(payload))
save(message, 'mime-mail', b'\x00From: a@b\nSubject: x\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=zz\n\n'
     b'--zz\nContent-Type: text/plain\n\nhello\n--zz\nContent-Type: application/pdf; name*0="a"; name*1=".pdf"\n'
     b'Content-Transfer-Encoding: base64\n\n' + base64.encodebytes(payload[:700]) + b'--zz--\n')
save(message, 'uu-block', b'\x00Subject: x\n\nbegin 644 u.bin\n' +
     b''.join(binascii.b2a_uu(payload[i:i + 45]) for i in range(0, 900, 45)) + b'`\nend\n')
save(message, 'binhex', b'\x00Subject: mac\n\n(This file must be converted with BinHex 4.0)\n' +
     binhex_text(b'mac.bin', payload[:400], b''))
# Posts: sizing, style, line length, shape, shuffle, changes, then the data.
for label, settings in [('yenc-post-mbox', (40, 0, 63, 0, 1, 0)), ('yenc-post-capture', (90, 1 | 2 | 8, 40, 1, 2, 0)),
                        ('yenc-single-joined', (0, 4, 127, 3, 0, 0)), ('uu-split-post', (20, 0, 0, 4, 3, 0)),
                        ('mime-attachment', (0, 1, 0, 8, 0, 0)), ('yenc-post-changed', (60, 0, 63, 2, 5, 1))]:
    changes = b'\x10\x02\x00A' if settings[5] else b''
    save(message, label, b'\x01' + bytes(settings) + changes + payload[:2000])
