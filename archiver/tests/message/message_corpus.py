"""The messages the message reader's oracle test reads (make-message-oracle.py writes them
with what each oracle made of them): every encoding, the quirks yEnc posts carry, posts in
parts in any order, split uu and xx posts, the MIME shapes mail programs send, BinHex, and
damage. Each case also holds its model: the files the message was made from, under the
names the archiver keeps them by (a damaged file under its marked name, zeros where a part
is missing), and the model's verdict.

Our own encoders, written from the formats' descriptions (yEnc 1.3, RFC 2045/2046/2231,
BinHex 4.0), each kept plain so the bytes a case holds are the ones its comment says.
"""
import base64
import binascii
import quopri
import random
import zlib

# Bytes whose yEnc forms are the critical ones (NUL, LF, CR, '='), a dot, a blank, a tab,
# a 'y' (after an escape, '=y' starts a keyword line).
CRITICAL = [214, 224, 227, 19, 4, 246, 223, 79, 143]


def awkward(size, seed):
    """Random bytes, a third of them ones whose yEnc form is critical or a line's edge."""
    r = random.Random(seed)
    data = bytearray(r.randbytes(size))
    for i in range(0, size, 3):
        data[i] = r.choice(CRITICAL)
    return bytes(data)


class Case:
    def __init__(self, name, message, model, verdict='ok', parts=None, oracles=('uudeview',), note=''):
        self.name = name
        self.message = message
        self.model = model          # {name: bytes}, names as we keep them
        self.verdict = verdict      # 'ok' or '+'-joined kinds of damage (see the test)
        self.parts = parts          # [(offset, length)] of message files end to end, or None
        self.oracles = oracles      # which oracles are asked
        self.note = note


# yEnc.
def yenc_body(data, line=128, eol=b'\n', escape_all=False, plain_edges=True, dot_start=False):
    """Lines of line characters or a little more (an escape may end one). plain_edges:
    blanks and tabs at a line's start or end left unescaped (yEnc 1.3 says escape them;
    most posters do not). dot_start: a line starting with a dot wherever one can."""
    lines, current = [], bytearray()
    for i, byte in enumerate(data):
        e = (byte + 42) & 255
        at_start = not current
        at_end = len(current) + 1 >= line or i + 1 == len(data)
        escape = e in (0, 10, 13, 61)
        escape |= not plain_edges and (at_start or at_end) and e in (9, 32)
        escape |= at_start and e == 46 and not dot_start
        if escape_all:
            escaped = (e + 64) & 255
            # Never where the escape would make a line end, a NUL (no real post holds one,
            # and uudeview's C strings end at it) or "=y" at a line's start.
            escape |= escaped not in (0, 10, 13) and not (at_start and escaped == ord('y'))
        current += bytes([61, (e + 64) & 255]) if escape else bytes([e])
        if len(current) >= line:
            lines.append(bytes(current))
            current = bytearray()
    if current:
        lines.append(bytes(current))
    return b''.join(l + eol for l in lines)


class Yenc:
    """How a poster writes its yEnc parts."""

    def __init__(self, **options):
        self.line = options.pop('line', 128)
        self.written_line = options.pop('written_line', self.line)  # what line= says
        self.eol = options.pop('eol', b'\n')
        self.escape_all = options.pop('escape_all', False)
        self.plain_edges = options.pop('plain_edges', False)
        self.dot_start = options.pop('dot_start', False)
        self.part_on_begin = options.pop('part_on_begin', False)
        self.wide_crc = options.pop('wide_crc', False)
        self.upper = options.pop('upper', False)
        self.no_total = options.pop('no_total', False)
        self.no_part_on_end = options.pop('no_part_on_end', False)
        self.trailing = options.pop('trailing', b'')
        self.file_crc = options.pop('file_crc', True)
        assert not options, options

    def hex(self, value):
        text = b'%08X' % value if self.upper else b'%08x' % value
        return b'00000000' + text if self.wide_crc else text

    def part(self, data, name, number, total, begin, end, part_crc=None):
        piece = data[begin:end]
        eol, t = self.eol, self.trailing
        head = b'=ybegin'
        if total:
            head += b' part=%d' % number + (b'' if self.no_total else b' total=%d' % total)
        head += b' line=%d size=%d name=%s' % (self.written_line, len(data), name.encode('utf-8'))
        part_line = b'=ypart begin=%d end=%d' % (begin + 1, end)
        if total and self.part_on_begin:
            head += b' ' + part_line + t + eol
        elif total:
            head += t + eol + part_line + t + eol
        else:
            head += t + eol
        body = yenc_body(piece, self.line, eol, self.escape_all, self.plain_edges, self.dot_start)
        tail = b'=yend size=%d' % len(piece)
        if total and not self.no_part_on_end:
            tail += b' part=%d' % number
        if total:
            tail += b' pcrc32=' + self.hex(zlib.crc32(piece) if part_crc is None else part_crc)
        if self.file_crc:
            tail += b' crc32=' + self.hex(zlib.crc32(data))[-8:]
        return head + body + tail + t + eol


def news(subject, body, eol=b'\n', separator=True):
    head = [b'From: poster@example.com', b'Newsgroups: alt.binaries.test', b'Subject: ' + subject.encode('utf-8'),
            b'Message-ID: <%08x@example.com>' % zlib.crc32(subject.encode('utf-8') + body)]
    return b''.join(h + eol for h in head) + (eol if separator else b'') + body


def yenc_post(data, name, part_size, style, damage=None):
    """The messages of a post, one part each. damage: {part number: pcrc32 to write}."""
    total = (len(data) + part_size - 1) // part_size
    messages = []
    for number in range(1, total + 1):
        begin, end = (number - 1) * part_size, min(len(data), number * part_size)
        body = style.part(data, name, number, total, begin, end, (damage or {}).get(number))
        messages.append(news('"%s" yEnc (%d/%d)' % (name, number, total), body, style.eol))
    return messages


def mbox(messages):
    out = b''
    for message in messages:
        out += b'From poster@example.com Mon Jan  5 00:00:00 2027\n'
        for line in message.splitlines(True):
            out += (b'>' if line.startswith(b'From ') else b'') + line
        out += b'' if out.endswith(b'\n') else b'\n'
        out += b'\n'
    return out


def capture(messages):
    """A raw capture of a news server's answers: status line, the article dot-stuffed with
    CR LF lines, a line of one dot."""
    out = b''
    for number, message in enumerate(messages, 1):
        lines = [l.rstrip(b'\r\n') for l in message.splitlines(True)]
        out += b'222 %d <%d@example.com> article\r\n' % (number, number)
        out += b''.join((b'.' + l if l.startswith(b'.') else l) + b'\r\n' for l in lines) + b'.\r\n'
    return out


def with_zeros(data, begin, end):
    return data[:begin] + bytes(end - begin) + data[end:]


def marked(name, mark):
    stem, dot, extension = name.rpartition('.')
    return '%s(%s).%s' % (stem, mark, extension) if dot else '%s(%s)' % (name, mark)


# uu and xx.
XX = b'+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz'


def uu_lines(data, xx=False):
    lines = []
    for at in range(0, len(data), 45):
        line = binascii.b2a_uu(data[at:at + 45], backtick=True).rstrip(b'\n')
        if xx:
            line = bytes(XX[(c - 32) & 63] for c in line)
        lines.append(line)
    return lines


def uu_block(data, name, xx=False, eol=b'\n'):
    end = XX[0:1] if xx else b'`'
    return b''.join(l + eol for l in [b'begin 644 ' + name.encode()] + uu_lines(data, xx) + [end, b'end'])


def split_uu(data, name, lines_per_part, xx=False):
    lines = uu_lines(data, xx)
    total = (len(lines) + lines_per_part - 1) // lines_per_part
    messages = []
    for part in range(total):
        body = b'begin 644 %s\n' % name.encode() if part == 0 else b''
        body += b''.join(l + b'\n' for l in lines[part * lines_per_part:(part + 1) * lines_per_part])
        if part + 1 == total:
            body += (XX[0:1] if xx else b'`') + b'\nend\n'
        messages.append(news('%s (%d/%d)' % (name, part + 1, total), body))
    return messages


# BinHex 4.0: header, data fork, resource fork, each with its CRC, run-length coded and
# written in 64 characters of its alphabet a line between colons.
def binhex(name, data, resource=b''):
    def crc(b):
        return binascii.crc_hqx(b, 0).to_bytes(2, 'big')
    header = (bytes([len(name)]) + name.encode() + b'\x00' + b'BINAmdos' + b'\x00\x00'
              + len(data).to_bytes(4, 'big') + len(resource).to_bytes(4, 'big'))
    stream = header + crc(header) + data + crc(data) + resource + crc(resource)
    coded, i = bytearray(), 0
    while i < len(stream):
        byte, run = stream[i], 1
        while i + run < len(stream) and stream[i + run] == byte and run < 255:
            run += 1
        literal = bytes([byte]) + (b'\x00' if byte == 0x90 else b'')
        coded += literal + (bytes([0x90, run]) if run >= 3 else literal if run == 2 else b'')
        i += run
    alphabet = b'!"#$%&\'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr'
    chars, bits, count = bytearray(b':'), 0, 0
    for byte in coded:
        bits, count = bits << 8 | byte, count + 8
        while count >= 6:
            count -= 6
            chars.append(alphabet[(bits >> count) & 63])
    if count:
        chars.append(alphabet[(bits << (6 - count)) & 63])
    chars += b':'
    return b'(This file must be converted with BinHex 4.0)\n' + b''.join(
        bytes(chars[i:i + 64]) + b'\n' for i in range(0, len(chars), 64))


# MIME.
def mime_message(subject, content_type, body, extra=(), eol=b'\n'):
    head = [b'From: Anna <anna@example.com>', b'To: bob@example.com', b'Subject: ' + subject.encode(),
            b'MIME-Version: 1.0', b'Content-Type: ' + content_type.encode()] + [e.encode() for e in extra]
    return b''.join(h + eol for h in head) + eol + body


def multipart(boundary, parts, eol=b'\n', preamble=b'This is a multi-part message in MIME format.'):
    out = preamble + eol if preamble else b''
    for headers, body in parts:
        # The line end before a delimiter is the delimiter's (RFC 2046): a body's own last
        # line end stays the body's.
        out += b'--' + boundary.encode() + eol + b''.join(h.encode() + eol for h in headers) + eol + body + eol
    return out + b'--' + boundary.encode() + b'--' + eol


def b64(data, eol=b'\n'):
    return base64.encodebytes(data).replace(b'\n', eol)


def qp(data):
    return quopri.encodestring(data)


def attachment(name, data, media='application/octet-stream', encoding='base64'):
    body = {'base64': b64, 'quoted-printable': qp}.get(encoding, lambda d: d)(data)
    return (['Content-Type: %s; name="%s"' % (media, name), 'Content-Transfer-Encoding: ' + encoding,
             'Content-Disposition: attachment; filename="%s"' % name], body)


TEXT = (['Content-Type: text/plain; charset=utf-8', 'Content-Transfer-Encoding: 7bit'], b'See the attachment.\n')


def yenc_cases():
    data = awkward(30000, 1)
    single = [
        # (case, style, words)
        ('yenc-plain', Yenc(), 'one part, LF lines, as most posting tools write it'),
        ('yenc-crlf', Yenc(eol=b'\r\n'), 'CR LF lines'),
        ('yenc-escape-everything', Yenc(escape_all=True), 'every byte escaped'),
        ('yenc-line-254', Yenc(line=253), 'lines of up to 254 characters'),
        ('yenc-long-lines', Yenc(line=4000, written_line=128), 'lines far longer than line='),
        ('yenc-upper-crc', Yenc(upper=True), 'CRC in upper-case hex'),
        ('yenc-trailing-blanks', Yenc(trailing=b'  '), 'blanks after the header lines'),
        ('yenc-plain-edges', Yenc(plain_edges=True, line=64), 'blanks and tabs unescaped at line starts and ends'),
        ('yenc-dot-lines', Yenc(dot_start=True, line=64), 'data lines starting with one dot in a saved file'),
    ]
    for name, style, note in single:
        body = style.part(data, 'pic.bin', 1, 0, 0, len(data))
        yield Case(name, news('pic.bin yEnc', body, style.eol), {'pic.bin': data},
                   oracles=('uudeview', 'sabyenc'), note=note)
    body = Yenc().part(data, 'pic.bin', 1, 0, 0, len(data))
    yield Case('yenc-no-blank-after-header', news('pic.bin yEnc', body, separator=False), {'pic.bin': data},
               oracles=('uudeview', 'sabyenc'), note='no blank line between header and body')

    body = Yenc().part(data, 'my holiday photo.jpg', 1, 0, 0, len(data))
    yield Case('yenc-blanks-in-name', news('my holiday photo.jpg yEnc', body), {'my holiday photo.jpg': data},
               oracles=('uudeview', 'sabyenc'), note='blanks inside the name')
    body = Yenc().part(data, 'pic.bin', 1, 0, 0, len(data)).replace(
        b'=ybegin line=128 size=30000 name=pic.bin', b'=ybegin size=30000 line=128 name=pic.bin')
    yield Case('yenc-keyword-order', news('pic.bin yEnc', body), {'pic.bin': data}, oracles=('uudeview', 'sabyenc'),
               note='size= before line=')

    big = awkward(100000, 2)
    multi = [
        ('yenc-parts-in-order', Yenc(), False, 'parts in order'),
        ('yenc-parts-shuffled', Yenc(), True, 'parts in any order'),
        ('yenc-part-on-begin', Yenc(part_on_begin=True), True, '=ypart on the =ybegin line'),
        ('yenc-wide-pcrc', Yenc(wide_crc=True), True, 'pcrc32 of 16 hex digits'),
        ('yenc-no-total', Yenc(no_total=True, no_part_on_end=True), True, 'no total=, =yend without part='),
        ('yenc-no-file-crc', Yenc(file_crc=False), False, 'no crc32= of the whole file'),
        ('yenc-parts-crlf-upper', Yenc(eol=b'\r\n', upper=True, trailing=b' '), True,
         'CR LF, upper-case CRCs, blanks after header lines'),
    ]
    for name, style, shuffle, note in multi:
        messages = yenc_post(big, 'movie.part01.rar', 15000, style)
        if shuffle:
            random.Random(name).shuffle(messages)
        yield Case(name, mbox(messages), {'movie.part01.rar': big}, oracles=('uudeview', 'sabyenc'), note=note)

    messages = yenc_post(big, 'movie.part01.rar', 15000, Yenc(dot_start=True, line=64))
    yield Case('yenc-capture', capture(messages), {'movie.part01.rar': big}, oracles=('uudeview', 'sabyenc'),
               note='a raw capture: status lines, stuffed dots, CR LF')
    files = yenc_post(big, 'movie.part01.rar', 40000, Yenc())
    joined, offsets = b'', []
    for f in files:
        offsets.append((len(joined), len(f)))
        joined += f
    yield Case('yenc-message-files', joined, {'movie.part01.rar': big}, parts=offsets,
               oracles=('uudeview', 'sabyenc'), note='message files end to end')

    # Damage.
    name = 'movie.part01.rar'
    messages = yenc_post(big, name, 15000, Yenc())
    yield Case('yenc-missing-part', mbox(messages[:2] + messages[3:]),
               {marked(name, 'missing-parts'): with_zeros(big, 30000, 45000)}, 'missing-parts',
               oracles=('uudeview', 'sabyenc'), note='a part missing')
    damaged = yenc_post(big, name, 15000, Yenc(), damage={3: 0x12345678})
    yield Case('yenc-bad-pcrc', mbox(damaged), {marked(name, 'crc32-error'): big}, 'crc-error',
               oracles=('uudeview', 'sabyenc'), note='a part whose pcrc32 is not its bytes\'')
    flipped = bytearray(messages[1])
    at = flipped.index(b'=ypart')
    at = flipped.index(b'\n', at) + 40
    flipped[at] = (flipped[at] + 1) if flipped[at] not in (ord('='), 9, 32, 45, 60, 255) else 65
    bad = bytearray(big)
    bad_data = yenc_bytes_of(bytes(flipped))
    bad[15000:30000] = bad_data
    yield Case('yenc-damaged-part', mbox([messages[0], bytes(flipped)] + messages[2:]),
               {marked(name, 'crc32-error'): bytes(bad)}, 'crc-error', oracles=('uudeview', 'sabyenc'),
               note='a part with a byte changed, its pcrc32 kept')
    yield Case('yenc-two-copies', mbox(messages[:3] + [messages[1]] + messages[3:]), {name: big},
               oracles=('uudeview', 'sabyenc'), note='two copies of a part')
    # The damaged copy first: the copy whose pcrc32 holds is the one kept.
    yield Case('yenc-two-copies-one-damaged', mbox(messages[:1] + [bytes(flipped)] + messages[1:]), {name: big},
               oracles=('uudeview', 'sabyenc'), note='two copies of a part, the first damaged')
    other = awkward(20000, 5)
    mixed = yenc_post(big, name, 15000, Yenc()) + yenc_post(other, 'second.rar', 6000, Yenc())
    random.Random('interleaved').shuffle(mixed)
    yield Case('yenc-interleaved', mbox(mixed), {name: big, 'second.rar': other}, oracles=('uudeview', 'sabyenc'),
               note='two posts, their parts interleaved')
    whole = news('pic.bin yEnc', Yenc().part(data, 'pic.bin', 1, 0, 0, len(data)))
    cut = whole[:len(whole) * 2 // 3]
    cut = cut[:cut.rindex(b'\n') + 1]
    kept = yenc_bytes_of(cut)
    # The part is cut short, and the file's bytes past the cut are missing: zeros.
    yield Case('yenc-truncated', cut, {marked('pic.bin', 'missing-parts'): kept + bytes(len(data) - len(kept))},
               'missing-parts+size-error', oracles=('uudeview', 'sabyenc'), note='a file cut off in its body')


def yenc_bytes_of(message):
    """The bytes of the body lines after a =ybegin (and =ypart) line, to =yend or the end."""
    out = bytearray()
    body = message[message.index(b'=ybegin'):]
    escaped = False
    for line in body.split(b'\n')[1:]:
        line = line.rstrip(b'\r')
        if line.startswith(b'=ypart'):
            continue
        if line.startswith(b'=yend'):
            break
        for c in line:
            if escaped:
                out.append((c - 64 - 42) & 255)
                escaped = False
            elif c == 61:
                escaped = True
            else:
                out.append((c - 42) & 255)
    return bytes(out)


def uu_cases():
    data = random.Random(3).randbytes(20000)
    yield Case('uu-block', news('data.bin', b'Some text.\n\n' + uu_block(data, 'data.bin') + b'\n-- \nsig\n'),
               {'data.bin': data}, note='one uuencoded block among text')
    yield Case('uu-crlf', news('data.bin', uu_block(data, 'data.bin', eol=b'\r\n'), b'\r\n'), {'data.bin': data},
               note='CR LF lines')
    yield Case('xx-block', news('data.bin', uu_block(data, 'data.bin', xx=True)), {'data.bin': data},
               note='one xxencoded block')
    two = random.Random(4).randbytes(3000)
    yield Case('uu-two-blocks', news('files', uu_block(data, 'a.bin') + b'\ntext\n' + uu_block(two, 'b.bin')),
               {'a.bin': data, 'b.bin': two}, note='two blocks in one message')
    spaced = uu_block(data, 'my notes.txt').replace(b'\n`\nend', b'\n \nend')
    stripped = b''.join(l.rstrip(b' ') + b'\n' for l in spaced.split(b'\n')[:-1])
    yield Case('uu-blanks-stripped', news('my notes.txt', stripped), {'my notes.txt': data},
               note='a name with a blank, blanks for zeros stripped from line ends in transit')
    big = random.Random(5).randbytes(60000)
    messages = split_uu(big, 'big.bin', 300)
    yield Case('uu-split-post', mbox(messages), {'big.bin': big}, note='a uu post split over messages by Subject')
    shuffled = list(messages)
    random.Random(6).shuffle(shuffled)
    yield Case('uu-split-shuffled', mbox(shuffled), {'big.bin': big}, note='its messages in any order')
    yield Case('xx-split-post', mbox(split_uu(big, 'big.bin', 300, xx=True)), {'big.bin': big},
               note='an xx post split over messages')
    yield Case('uu-split-missing', mbox(messages[:1] + messages[2:]),
               {marked('big.bin', 'missing-parts'): uu_split_with_gap(big, 300, 1)}, 'missing-parts',
               note='a split post with a part missing')
    # A block in one message cut short leaves no file (archiver/uu's rule, as it always was).
    cut = uu_block(data, 'data.bin')
    cut = news('data.bin', cut[:cut.index(b'\n', len(cut) // 2) + 1])
    yield Case('uu-truncated', cut, {}, 'size-error', note='a block cut off before its end line')


def uu_split_with_gap(data, lines_per_part, missing):
    """The file a split post makes with part missing (from 0): its lines' bytes as zeros."""
    begin = missing * lines_per_part * 45
    return with_zeros(data, begin, min(len(data), begin + lines_per_part * 45))


def binhex_cases():
    data = random.Random(7).randbytes(5000)
    data = data[:1000] + b'\x90' * 300 + b'A' * 1000 + b'\x00' * 3 + data[1000:]
    yield Case('binhex', news('data.bin', b'Text first.\n\n' + binhex('data.bin', data)), {'data.bin': data},
               note='BinHex 4.0, data fork only')
    yield Case('binhex-resource', news('data.bin', binhex('data.bin', data, b'resource fork' * 20)),
               {'data.bin': data}, 'resource-left-out', note='BinHex 4.0 with a resource fork (left out)')


def mime_cases():
    both = ('uudeview', 'python')
    pdf = random.Random(8).randbytes(9000)
    jpg = random.Random(9).randbytes(4000)
    yield Case('mime-base64', mime_message('report', 'multipart/mixed; boundary="b1"',
                                           multipart('b1', [TEXT, attachment('report.pdf', pdf, 'application/pdf')])),
               {'report.pdf': pdf}, oracles=both, note='base64 attachment')
    yield Case('mime-base64-crlf', mime_message('report', 'multipart/mixed; boundary="b1"', multipart(
        'b1', [TEXT, attachment('report.pdf', pdf, 'application/pdf')], eol=b'\r\n'), eol=b'\r\n'),
        {'report.pdf': pdf}, oracles=both, note='base64, CR LF lines')
    text = (b'caf\xc3\xa9 = 100%\n' * 40) + b'a long line ' * 30 + b'\n'
    yield Case('mime-quoted-printable', mime_message('notes', 'multipart/mixed; boundary="q"', multipart(
        'q', [TEXT, attachment('notes.txt', text, 'text/plain', 'quoted-printable')])),
        {'notes.txt': text}, oracles=both, note='quoted-printable attachment')
    raw = bytes(range(256)) * 4
    yield Case('mime-binary', mime_message('raw', 'multipart/mixed; boundary="r"', multipart(
        'r', [TEXT, (['Content-Type: application/octet-stream; name="raw.bin"', 'Content-Transfer-Encoding: binary',
                      'Content-Disposition: attachment; filename="raw.bin"'], raw.replace(b'\n', b'\n'))])),
        {'raw.bin': raw}, oracles=both, note='8bit/binary attachment')
    uu = random.Random(10).randbytes(2000)
    yield Case('mime-x-uuencode', mime_message('uu', 'multipart/mixed; boundary="u"', multipart(
        'u', [TEXT, (['Content-Type: application/octet-stream; name="old.bin"', 'Content-Transfer-Encoding: x-uuencode',
                      'Content-Disposition: attachment; filename="old.bin"'], uu_block(uu, 'old.bin'))])),
        {'old.bin': uu}, oracles=both, note='x-uuencode attachment')
    yield Case('mime-rfc2231', mime_message('names', 'multipart/mixed; boundary="n"', multipart('n', [TEXT, (
        ['Content-Type: application/pdf', 'Content-Transfer-Encoding: base64',
         "Content-Disposition: attachment;\n filename*0*=utf-8''%C3%9Cbersicht%20der%20Ausgaben%20f%C3%BCr;\n"
         ' filename*1*=%20M%C3%A4rz.pdf'], b64(pdf))])),
        {'\u00dcbersicht der Ausgaben f\u00fcr M\u00e4rz.pdf': pdf}, oracles=both,
        note='RFC 2231 name with continuations and a charset')
    yield Case('mime-rfc2231-latin1', mime_message('names', 'multipart/mixed; boundary="n"', multipart('n', [TEXT, (
        ['Content-Type: image/jpeg', 'Content-Transfer-Encoding: base64',
         "Content-Disposition: attachment; filename*=iso-8859-1'de'gr%FC%DFe.jpg"], b64(jpg))])),
        {'gr\u00fc\u00dfe.jpg': jpg}, oracles=both, note='RFC 2231 name in ISO-8859-1')
    yield Case('mime-rfc2047-quoted', mime_message('names', 'multipart/mixed; boundary="n"', multipart('n', [TEXT, (
        ['Content-Type: application/pdf; name="=?utf-8?B?w5xiZXJzaWNodC5wZGY=?="', 'Content-Transfer-Encoding: base64',
         'Content-Disposition: attachment; filename="=?utf-8?B?w5xiZXJzaWNodC5wZGY=?="'], b64(pdf))])),
        {'\u00dcbersicht.pdf': pdf}, oracles=both, note='RFC 2047 words inside quotes (Outlook)')
    inner = mime_message('inner', 'multipart/alternative; boundary="alt"', multipart('alt', [
        TEXT, (['Content-Type: text/html; charset=utf-8'], b'<p>See the attachment.</p>\n')]), )
    nested = multipart('outer', [(['Content-Type: multipart/related; boundary="rel"'], multipart('rel', [
        (['Content-Type: multipart/alternative; boundary="alt"'], multipart('alt', [
            TEXT, (['Content-Type: text/html; charset=utf-8'], b'<p>Hi</p>\n')], preamble=b'')),
        (['Content-Type: image/png; name="logo.png"', 'Content-Transfer-Encoding: base64', 'Content-ID: <logo>'],
         b64(jpg))], preamble=b'')), attachment('report.pdf', pdf, 'application/pdf')])
    yield Case('mime-nested', mime_message('nested', 'multipart/mixed; boundary="outer"', nested),
               {'logo.png': jpg, 'report.pdf': pdf}, oracles=both, note='nested multiparts (related, alternative)')
    attached = mime_message('forwarded', 'multipart/mixed; boundary="inner"',
                            multipart('inner', [TEXT, attachment('report.pdf', pdf, 'application/pdf')]))
    yield Case('mime-rfc822', mime_message('fwd', 'multipart/mixed; boundary="f"', multipart('f', [
        TEXT, (['Content-Type: message/rfc822'], attached)])), {'report.pdf': pdf}, oracles=both,
        note='an attached message/rfc822 with its own attachment')
    del inner
    yield Case('mime-unnamed', mime_message('pics', 'multipart/mixed; boundary="p"', multipart('p', [
        TEXT, (['Content-Type: image/jpeg', 'Content-Transfer-Encoding: base64'], b64(jpg))])),
        {'part-1.jpg': jpg}, oracles=both, note='an attachment without a name')
    yield Case('mime-single-part', mime_message('one', 'application/pdf; name="report.pdf"', b64(pdf),
                                                ['Content-Transfer-Encoding: base64']),
               {'report.pdf': pdf}, oracles=both, note='a message whose body is the attachment')
    whole = mime_message('big', 'multipart/mixed; boundary="w"', multipart('w', [
        TEXT, attachment('report.pdf', pdf, 'application/pdf')]), ['Message-ID: <whole@example.com>'])
    head_end = whole.index(b'\n\n') + 2
    inner_head = b'Content-Type: multipart/mixed; boundary="w"\nMIME-Version: 1.0\n\n'
    joined = inner_head + whole[head_end:]
    pieces = [joined[:4000], joined[4000:9000], joined[9000:]]
    fragments = []
    for number, piece in enumerate(pieces, 1):
        fragments.append(mime_message('big (%d/3)' % number,
                                      'message/partial; id="part.id@example.com"; number=%d; total=3' % number, piece))
    order = [fragments[2], fragments[0], fragments[1]]
    yield Case('mime-partial', mbox(order), {'report.pdf': pdf}, oracles=both,
               note='message/partial in three fragments, out of order')
    # Cut three characters into a group of four: its two whole bytes are kept.
    # A boundary that begins another: only the whole boundary is a delimiter.
    yield Case('mime-prefix-boundaries', mime_message('prefix', 'multipart/mixed; boundary="=_b"', multipart('=_b', [
        TEXT, (['Content-Type: multipart/mixed; boundary="=_b_inner"'], multipart('=_b_inner', [
            attachment('a.bin', jpg[:1000]), attachment('b.bin', jpg[1000:2500])], preamble=b''))])),
        {'a.bin': jpg[:1000], 'b.bin': jpg[1000:2500]}, oracles=both,
        note='an inner boundary that the outer one begins')
    yield Case('mime-empty-attachment', mime_message('empty', 'multipart/mixed; boundary="e"', multipart('e', [
        TEXT, attachment('empty.dat', b'')])), {'empty.dat': b''}, oracles=both, note='an attachment of no bytes')
    soft = b'word ' * 200 + b'=\r\nend\r\n'
    yield Case('mime-qp-soft-breaks', mime_message('soft', 'multipart/mixed; boundary="s" (a comment)', multipart('s', [
        TEXT, (['Content-Type: text/x-log; name="run.log"', 'Content-Transfer-Encoding: quoted-printable'],
               quopri.encodestring(soft))], eol=b'\r\n'), eol=b'\r\n'), {'run.log': soft}, oracles=both,
        note='quoted-printable soft breaks and =0D=0A, CR LF, a comment after the boundary')

    # Shapes mail programs write, each an attachment beside a text part.
    shapes = [
        ('mime-name-in-type', 'the name only in Content-Type, the encoding in capitals (Outlook Express)',
         ['Content-Type: application/x-zip-compressed; name=archive.zip', 'Content-Transfer-Encoding: BASE64'],
         b64(pdf[:3000]), 'archive.zip', pdf[:3000]),
        ('mime-inline-name', 'an inline picture with a file name, CR LF base64 lines (Apple Mail)',
         ['Content-Disposition: inline; filename=photo.jpg', 'Content-Type: image/jpeg; name="photo.jpg"',
          'Content-Transfer-Encoding: base64'], b64(jpg, b'\r\n'), 'photo.jpg', jpg),
        ('mime-text-attachment', 'a text file attached as it is (7bit)',
         ['Content-Type: text/plain; charset=us-ascii; name="readme.txt"', 'Content-Transfer-Encoding: 7bit',
          'Content-Disposition: attachment; filename="readme.txt"'], b'line one\nline two\n', 'readme.txt',
         b'line one\nline two\n'),
        ('mime-unquoted-word', 'an RFC 2047 word as a whole unquoted parameter',
         ['Content-Type: application/msword; name==?iso-8859-1?Q?r=E9sum=E9.doc?=',
          'Content-Transfer-Encoding: base64', 'Content-Disposition: attachment'], b64(jpg[:500]),
         'r\u00e9sum\u00e9.doc', jpg[:500]),
    ]
    for name, note, headers, body, kept, data in shapes:
        boundary = '----=_NextPart_000_0001_01D9.ABCDEF'
        message = mime_message('shapes', 'multipart/mixed;\n\tboundary="%s"' % boundary, multipart(
            boundary, [TEXT, (headers, body)], preamble=b'This is a multi-part message in MIME format.\n'))
        yield Case(name, message, {kept: data}, oracles=both, note=note)

    cut = b64(pdf)
    cut = cut[:len(cut) // 2]
    while len(cut.replace(b'\n', b'')) % 4 != 3 or cut.endswith(b'\n'):
        cut = cut[:-1]
    letters = cut.replace(b'\n', b'')
    yield Case('mime-truncated', mime_message('report', 'multipart/mixed; boundary="t"',
                                              b'--t\n' + b'\n'.join(h.encode() for h in attachment('report.pdf', b'')[0])
                                              + b'\n\n' + cut),
               {marked('report.pdf', 'size-error'): base64.b64decode(letters + b'=')},
               'size-error', oracles=both, note='a base64 attachment cut off, its multipart never closed')


def cases():
    return list(yenc_cases()) + list(uu_cases()) + list(binhex_cases()) + list(mime_cases())
