"""yEnc posts and MIME mails for the differential test: made with the message oracle's
encoders (tests/message/message_corpus.py), mutated, and judged on the host.

- yEnc: a post of one part or several (parts in any order, in an mbox, a raw capture or one
  message), in the quirks real posts carry, then mutated: parts dropped, repeated or cut,
  body bytes changed, lines dropped or repeated, CRCs and sizes changed, the file cut.
  The oracle is our own reference of yEnc 1.3 here (decode_yenc), written apart from the
  program: a byte after '=' is (c - 106) mod 256, others (c - 42) mod 256, CR and LF are no
  data, a line starting with "=y" is a keyword line; a post's parts are placed at their
  =ypart offsets in a file of the =ybegin size. A file is good when its parts that passed
  their checks (the =yend line came, the size it gives, pcrc32 or, for one part, crc32)
  cover it and the whole file's crc32, where given, holds; else it is damaged. Where the
  reference cannot say what the program should do (a keyword line that does not parse as
  the poster wrote it, '=' before a line end, a lone CR, parts of one range that differ
  without a CRC to choose by) the case has no oracle and only the common checks hold.
- MIME: a mail of attachments (base64, quoted-printable, 7bit, x-uuencode; nested
  multiparts, an attached message, RFC 2231 names), mutated in its bodies, boundaries and
  lines, read by Python's email package (policy.default): each part that is an attachment
  (a file name, a disposition of attachment, a type that is not text), its name and its
  decoded bytes. A part whose base64 Python calls defective is damaged.

What the program may write (judge()):
- exit 0: every good file under its name with its bytes and nothing else; no damage.
- exit 1 or 2: every file written is a good one with its bytes, or a damaged one under its
  marked name ("name(crc32-error).ext", "(size-error)", "(missing-parts)"), holding the
  bytes of the parts that passed their checks where they belong; and there is damage, or
  something the oracle's reader also calls a defect, for the report to name.
"""

import email
import email.policy
import os
import random
import re
import sys
import zlib

import uu_cases
from checks import windows_key

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'message'))
import message_corpus as corpus  # noqa: E402

MARKS = ('crc32-error', 'size-error', 'missing-parts')
NAMES = ['movie.part01.rar', 'holiday photo.jpg', 'data.bin', 'Setup.EXE', 'caf\u00e9.zip']


class File:
    """A file the input holds, as the oracle sees it."""

    def __init__(self, name, content=None, damaged=False, verified=(), flawed=False, unsure=False):
        self.name = name            # None: a MIME part without a name
        self.content = content      # the good bytes; None when damaged beyond knowing
        self.damaged = damaged
        self.verified = verified    # for a damaged yEnc file: (offset, bytes) that passed their checks
        self.flawed = flawed        # its bytes are known, but the report is to say what was skipped
        self.unsure = unsure        # the oracle cannot tell its bytes: only its name is held

    def key(self):
        return windows_key(self.name.rstrip(' ').split('/')[-1].split('\\')[-1]) if self.name else None


class Verdict:
    def __init__(self, source, files, defects=()):
        self.source = source        # 'reference', 'python', or None where the oracle cannot say
        self.files = files
        self.defects = list(defects)  # what the oracle's reader found wrong besides damaged files

    def names(self):
        return [f.name for f in self.files if f.name]


# yEnc: the posts.
def yenc_style(rng):
    return corpus.Yenc(line=rng.choice([64, 128, 128, 254, 1000]), eol=rng.choice([b'\n', b'\r\n']),
                       escape_all=rng.random() < 0.1, plain_edges=rng.random() < 0.5, dot_start=rng.random() < 0.3,
                       part_on_begin=rng.random() < 0.15, wide_crc=rng.random() < 0.1, upper=rng.random() < 0.3,
                       no_total=rng.random() < 0.15, no_part_on_end=rng.random() < 0.15,
                       trailing=rng.choice([b'', b'', b' ']), file_crc=rng.random() < 0.7)


def make_yenc(rng):
    """The messages of one post, and how they are put in one input."""
    size = rng.choice([1, 100, 5000, rng.randint(1, 60000)])
    data = corpus.awkward(size, rng.random())
    name = rng.choice(NAMES)
    style = yenc_style(rng)
    parts = rng.choice([1, 1, 2, 3, 5])
    if parts == 1:
        messages = [corpus.news(name + ' yEnc', style.part(data, name, 1, 0, 0, size), style.eol)]
    else:
        messages = corpus.yenc_post(data, name, max(1, (size + parts - 1) // parts), style)
    return messages, 'yEnc, %d bytes in %d part(s), line %d' % (size, len(messages), style.line)


def body_lines(message):
    """Indexes of a message's yEnc data lines (not keyword lines, not the header)."""
    lines = message.split(b'\n')
    start = next((i for i, l in enumerate(lines) if l.startswith(b'=ybegin')), len(lines))
    return lines, [i for i in range(start + 1, len(lines)) if lines[i] and not lines[i].startswith(b'=y')]


def change_byte(rng, message):
    lines, data = body_lines(message)
    if not data:
        return None
    i = rng.choice(data)
    line = bytearray(lines[i])
    at = rng.randrange(len(line))
    line[at] = rng.choice([rng.randint(33, 126), rng.randint(128, 255), rng.choice(b'=\r\t .')])
    lines[i] = bytes(line)
    return b'\n'.join(lines), 'byte %d of line %d changed' % (at, i)


def drop_line(rng, message):
    lines, data = body_lines(message)
    if not data:
        return None
    i = rng.choice(data)
    return b'\n'.join(lines[:i] + lines[i + 1:]), 'line %d dropped' % i


def repeat_line(rng, message):
    lines, data = body_lines(message)
    if not data:
        return None
    i = rng.choice(data)
    return b'\n'.join(lines[:i + 1] + lines[i:]), 'line %d repeated' % i


def change_keyword(rng, message):
    lines = message.split(b'\n')
    keys = [i for i, l in enumerate(lines) if re.match(rb'=y(end|part)', l)]
    if not keys:
        return None
    i = rng.choice(keys)
    digits = [m.start() for m in re.finditer(rb'[0-9a-f]', lines[i])]
    line = bytearray(lines[i])
    at = rng.choice(digits)
    line[at] = rng.choice(b'0123456789abcdef')
    lines[i] = bytes(line)
    return b'\n'.join(lines), 'a digit of %r changed' % lines[i][:12]


def drop_end(rng, message):
    lines = message.split(b'\n')
    ends = [i for i, l in enumerate(lines) if l.startswith(b'=yend')]
    if not ends:
        return None
    i = rng.choice(ends)
    return b'\n'.join(lines[:i] + lines[i + 1:]), '=yend dropped'


LINE_MUTATIONS = [(change_byte, 4), (drop_line, 2), (repeat_line, 1), (change_keyword, 2), (drop_end, 1)]


def mutate_yenc(rng, messages):
    done = []
    functions = [f for f, weight in LINE_MUTATIONS for _ in range(weight)]
    for _ in range(rng.choice([0, 1, 1, 2, 3])):
        what = rng.random()
        if what < 0.15 and len(messages) > 1:
            i = rng.randrange(len(messages))
            messages = messages[:i] + messages[i + 1:]
            done.append('message %d dropped' % i)
        elif what < 0.25:
            i = rng.randrange(len(messages))
            messages = messages + [messages[i]]
            done.append('message %d repeated' % i)
        else:
            i = rng.randrange(len(messages))
            result = rng.choice(functions)(rng, messages[i])
            if result:
                messages = messages[:i] + [result[0]] + messages[i + 1:]
                done.append('message %d: %s' % (i, result[1]))
    if rng.random() < 0.7:
        rng.shuffle(messages)
        done.append('messages shuffled')
    return messages, done


def make_yenc_case(rng):
    messages, what = make_yenc(rng)
    messages, done = mutate_yenc(rng, messages)
    form = rng.choice(['mbox', 'capture', 'one'] if len(messages) > 1 else ['mbox', 'capture', 'one', 'one'])
    data = {'mbox': corpus.mbox, 'capture': corpus.capture, 'one': b''.join}[form](messages)
    done = [what, 'as ' + form] + done
    if rng.random() < 0.1:
        cut = rng.randrange(len(data))
        data = data[:cut]
        done.append('cut at byte %d' % cut)
    return data, done


# yEnc: the reference.
BEGIN = re.compile(rb'=ybegin (?:part=(\d+) )?(?:total=\d+ )?line=\d+ size=(\d+) name=(.*?)'
                   rb'(?: =ypart begin=(\d+) end=(\d+))? *\Z')
PART = re.compile(rb'=ypart begin=(\d+) end=(\d+) *\Z')
END = re.compile(rb'=yend size=(\d+)(?: part=\d+)?(?: pcrc32=((?:00000000)?[0-9a-fA-F]{8}))?'
                 rb'(?: crc32=([0-9a-fA-F]{8}))? *\Z')


class NoOracle(Exception):
    pass


def text_lines(data):
    """The input's lines without their line ends: a capture's with its dots unstuffed and its
    status and end lines left out, an mbox's without its envelopes."""
    capture = data.startswith(b'222 ')
    lines = []
    for line in data.split(b'\n'):
        line = line[:-1] if line.endswith(b'\r') else line
        if b'\r' in line:
            raise NoOracle('a lone CR')
        if capture and (line == b'.' or re.match(rb'22[0-2] ', line)):
            lines.append(None)  # an article's end: no part runs on past it
            continue
        if capture and line.startswith(b'.'):
            line = line[1:]
        if not capture and line.startswith(b'From '):
            lines.append(None)
            continue
        lines.append(line)
    return lines


def decode_line(line, out):
    escaped = False
    for c in line:
        if escaped:
            out.append((c - 106) & 255)
            escaped = False
        elif c == 61:
            escaped = True
        else:
            out.append((c - 42) & 255)
    if escaped:
        raise NoOracle("'=' before a line end")


def read_parts(lines):
    """Every part: (name, size, begin offset, bytes, passed its checks, crc32 it gives)."""
    parts = []
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if line is None or not line.startswith(b'=ybegin '):
            continue
        begin = BEGIN.match(line)
        if not begin:
            raise NoOracle('a =ybegin line changed')
        number, size, name, on_begin, on_end = begin.groups()
        size = int(size)
        multipart = number is not None or on_begin is not None
        if on_begin:
            first, last = int(on_begin), int(on_end)
        elif multipart:
            part = PART.match(lines[i] or b'') if i < len(lines) else None
            if not part:
                raise NoOracle('a =ypart line changed')
            first, last = int(part.group(1)), int(part.group(2))
            i += 1
        else:
            first, last = 1, size
        out = bytearray()
        end = None
        while i < len(lines) and lines[i] is not None and not lines[i].startswith(b'=y'):
            decode_line(lines[i], out)
            i += 1
        if i < len(lines) and lines[i] is not None and lines[i].startswith(b'=yend'):
            end = END.match(lines[i])
            if not end:
                raise NoOracle('a =yend line changed')
            i += 1
        elif i < len(lines) and lines[i] is not None and not lines[i].startswith(b'=ybegin '):
            raise NoOracle('a keyword line changed')
        if first < 1 or last < first:
            raise NoOracle('a part of no bytes')
        passed = end is not None and int(end.group(1)) == len(out) == last - first + 1
        crc = zlib.crc32(out)
        if end is not None and multipart and end.group(2):
            passed = passed and int(end.group(2), 16) & 0xffffffff == crc
        if end is not None and not multipart and end.group(3):
            passed = passed and int(end.group(3), 16) == crc
        file_crc = int(end.group(3), 16) if end is not None and end.group(3) else None
        parts.append((name.decode('utf-8', 'replace').rstrip(' '), size, first - 1, bytes(out), passed, file_crc))
    return parts


def yenc_verdict(data):
    try:
        parts = read_parts(text_lines(data))
    except NoOracle as why:
        return Verdict(None, [], [str(why)])
    files = {}
    for name, size, at, body, passed, file_crc in parts:
        files.setdefault((name, size), []).append((at, body, passed, file_crc))
    if len({name for name, _ in files}) != len(files):
        return Verdict(None, [], ['two files of one name'])
    found = []
    for (name, size), placed in files.items():
        whole = bytearray(size)
        covered = [False] * size
        for at, body, passed, _ in placed:
            if not passed:
                continue
            if at + len(body) > size:
                return Verdict(None, [], ['a part beyond its file'])
            for k, byte in enumerate(body):
                if covered[at + k] and whole[at + k] != byte:
                    return Verdict(None, [], ['parts of one range that differ'])
                covered[at + k] = True
                whole[at + k] = byte
        crcs = {c for _, _, _, c in placed if c is not None}
        good = all(covered) and all(c == zlib.crc32(whole) for c in crcs)
        failed = [p for p in placed if not p[2]]
        if good and failed and any(p[0] + len(p[1]) <= size and whole[p[0]:p[0] + len(p[1])] != p[1] for p in failed):
            # A failed copy of a range another copy fills: the program keeps the good one and
            # says so (exit 1), which judge() allows.
            pass
        if good:
            found.append(File(name, bytes(whole)))
        else:
            verified = [(at, body) for at, body, passed, _ in placed if passed]
            found.append(File(name, None, True, verified))
    return Verdict('reference', found, ['a part failed its checks'] if any(not p[4] for p in parts) else [])


# MIME: the mails.
def make_mime(rng):
    pdf = rng.randbytes(rng.choice([0, 1, 57, 3000, rng.randint(0, 20000)]))
    text = bytes(rng.choice(b'abc xyz=\t.\n\xe9') for _ in range(rng.choice([10, 500, 3000])))
    parts = [corpus.TEXT]
    kinds = rng.sample(['base64', 'qp', '7bit', 'uu', 'nested', 'rfc822', '2231'], rng.choice([1, 2, 3]))
    for kind in kinds:
        if kind == 'base64':
            parts.append(corpus.attachment('report.pdf', pdf, 'application/pdf'))
        elif kind == 'qp':
            parts.append(corpus.attachment('notes.txt', text, 'text/plain', 'quoted-printable'))
        elif kind == '7bit':
            parts.append(corpus.attachment('plain.txt', b'line one\nline two\n', 'text/plain', '7bit'))
        elif kind == 'uu':
            parts.append((['Content-Type: application/octet-stream; name="old.bin"',
                           'Content-Transfer-Encoding: x-uuencode', 'Content-Disposition: attachment; filename="old.bin"'],
                          corpus.uu_block(pdf[:2000], 'old.bin')))
        elif kind == 'nested':
            parts.append((['Content-Type: multipart/related; boundary="=_inner"'], corpus.multipart(
                '=_inner', [corpus.attachment('logo.png', pdf[:700], 'image/png')], preamble=b'')))
        elif kind == 'rfc822':
            inner = corpus.mime_message('inner', 'multipart/mixed; boundary="=_fwd"', corpus.multipart(
                '=_fwd', [corpus.TEXT, corpus.attachment('forwarded.zip', pdf[-900:], 'application/zip')]))
            parts.append((['Content-Type: message/rfc822'], inner))
        else:
            parts.append((['Content-Type: application/octet-stream', 'Content-Transfer-Encoding: base64',
                           "Content-Disposition: attachment;\n filename*0*=utf-8''%C3%9Cbersicht;\n filename*1=.dat"],
                          corpus.b64(pdf[:1500])))
    eol = rng.choice([b'\n', b'\r\n'])
    body = corpus.multipart('=_outer', parts)
    message = corpus.mime_message('files', 'multipart/mixed; boundary="=_outer"', body)
    if eol != b'\n':
        message = message.replace(b'\n', eol)
    return message, 'MIME: %s, %s' % ('+'.join(kinds), 'CR LF' if eol == b'\r\n' else 'LF')


def mutate_mime(rng, message):
    lines = message.split(b'\n')
    done = []
    for _ in range(rng.choice([0, 1, 1, 2, 3])):
        what = rng.random()
        i = rng.randrange(len(lines))
        if what < 0.4:
            bodies = [k for k, l in enumerate(lines) if re.fullmatch(rb'[A-Za-z0-9+/=]{8,}\r?', l)]
            if bodies:
                i = rng.choice(bodies)
            line = bytearray(lines[i])
            if line:
                at = rng.randrange(len(line))
                line[at] = rng.choice([rng.randint(33, 126), rng.choice(b'=*-\t ')])
                done.append('byte %d of line %d changed' % (at, i))
            lines[i] = bytes(line)
        elif what < 0.6:
            done.append('line %d dropped' % i)
            lines = lines[:i] + lines[i + 1:]
        elif what < 0.7:
            done.append('line %d repeated' % i)
            lines = lines[:i + 1] + lines[i:]
        elif what < 0.85:
            bounds = [k for k, l in enumerate(lines) if l.startswith(b'--=_')]
            if bounds:
                k = rng.choice(bounds)
                lines[k] = lines[k].replace(b'=_', b'=-', 1) if rng.random() < 0.5 else lines[k] + b'x'
                done.append('boundary line %d changed' % k)
        else:
            lines = lines[:i] + [rng.choice([b'', b'--', b'stray text', b'='])] + lines[i:]
            done.append('a line inserted at %d' % i)
    data = b'\n'.join(lines)
    if rng.random() < 0.1:
        cut = rng.randrange(len(data))
        data = data[:cut]
        done.append('cut at byte %d' % cut)
    return data, done


def make_mime_case(rng):
    message, what = make_mime(rng)
    data, done = mutate_mime(rng, message)
    return data, [what] + done


BASE64_ALPHABET = re.compile(rb'[^A-Za-z0-9+/=\s]')


def raw_body(part):
    return (part.get_payload(decode=False) or '').encode('ascii', 'surrogateescape')


def uu_files(text):
    """The blocks in a text by the uu rules (uu_cases.py): a good one with its bytes, one cut
    short or broken as damaged, written by nobody."""
    found = []
    for entry in uu_cases.expect(text).entries:
        found.append(File(entry.name, entry.content, entry.content is None))
    return found


def is_attachment(part):
    if part.is_multipart() or part.get_content_type() == 'message/rfc822':
        return False
    return (part.get_content_disposition() not in (None, 'inline') or part.get_filename() is not None
            or part.get_content_maintype() != 'text')


def compat32_name(part):
    try:
        return part.get_filename()
    except TypeError:  # compat32 sorts an unnumbered section among numbered ones: None < 0
        return TypeError


def mime_verdict(data):
    """Python's attachments, and the uuencoded blocks in the text around them, which the
    program reads by the uu rules (uu_cases.py) as it does in any text: in text parts,
    preambles and epilogues, and in x-uuencode parts."""
    message = email.message_from_bytes(data, policy=email.policy.default)
    # Where compat32 (the header side's oracle, tests/mime/python_oracle.py) names a part
    # otherwise than policy.default (a section 0 missing from an RFC 2231 name, say), the
    # name is not held: the part is matched by its bytes.
    older = [compat32_name(p) for p in email.message_from_bytes(data, policy=email.policy.compat32).walk()]
    files, defects = [], []
    for number, part in enumerate(message.walk()):
        kinds = [type(d).__name__ for d in part.defects]
        defects += kinds
        cte = part.get('content-transfer-encoding', '7bit').strip().lower()
        for text in (part.preamble, part.epilogue):
            if text:
                files += uu_files(text.encode('utf-8', 'surrogateescape'))
        if part.is_multipart() or part.get_content_type() == 'message/rfc822':
            continue
        if part.get_content_maintype() == 'multipart':
            # A multipart whose first delimiter never comes: Python keeps its body up to
            # the close delimiter and drops the text after it, blocks and all, which the
            # program reads as text. Nothing to hold the program to.
            return Verdict(None, [], ['a multipart without its first delimiter'])
        if cte in ('x-uuencode', 'uuencode') or (not is_attachment(part) and cte not in ('base64', 'quoted-printable')):
            files += uu_files(raw_body(part))
            continue
        if not is_attachment(part):
            continue
        payload = part.get_payload(decode=True) or b''
        raw = raw_body(part)
        flawed = unsure = damaged = False
        if cte == 'base64':
            letters = re.sub(rb'\s', b'', raw)
            # Python adds missing padding to a cut last group: the program keeps the bytes so
            # made, marked. Bytes outside the alphabet are skipped by both, and reported.
            damaged = any(type(d).__name__ == 'InvalidBase64PaddingDefect' for d in part.defects)
            # A last group short of characters and of the padding that would complete it: a
            # character lost or one too many (stray text of the alphabet's letters), the
            # bytes after it shifted. Python decodes it without a word; the program marks it.
            core = re.sub(rb'[^A-Za-z0-9+/]', b'', letters.split(b'=')[0])
            padding = len(letters) - len(letters.rstrip(b'='))
            short = len(core) % 4
            damaged = damaged or short == 1 or (short > 1 and padding < 4 - short)
            flawed = bool(BASE64_ALPHABET.search(raw))
            # '=' before the last group: readers differ on what follows it.
            unsure = b'=' in letters.rstrip(b'=')
        elif cte == 'quoted-printable':
            flawed = bool(re.search(rb'=(?![0-9A-F]{2}|[ \t]*(?:\r?\n|\Z))', raw))
        if 'CloseBoundaryNotFoundDefect' in defects and cte != 'base64':
            # The multipart never closes: whether the last line end is the part's or a
            # delimiter's that never came, Python and RFC 2046 do not settle.
            unsure = True
        name = part.get_filename()
        if number < len(older) and older[number] != name:
            name = None
        files.append(File(name, payload, damaged, flawed=flawed, unsure=unsure))
    names = [f.key() for f in files if f.name]
    if len(names) != len(set(names)):
        return Verdict(None, [], ['two attachments of one name'])
    return Verdict('python', files, defects)


# Judging a run.
def marked_key(key):
    """The key without a mark, and the mark; (key, None) for an unmarked one."""
    for mark in MARKS:
        if '(%s)' % mark in key:
            return key.replace('(%s)' % mark, ''), mark
    return key, None


def judge(run, verdict):
    """(kind, text) for each way the run's files contradict the verdict."""
    if verdict.source is None or run.code not in (0, 1, 2):
        return []
    found = []
    named = {f.key(): f for f in verdict.files if f.name}
    unnamed = [f for f in verdict.files if not f.name]
    damaged = [f for f in verdict.files if f.damaged]
    ours = {windows_key(path): data for path, data in run.files().items()}
    if run.code == 0:
        if not verdict.files:
            found.append(('exit0-nothing-to-decode', 'exit 0 for an input without attachments'))
        for f in damaged:
            found.append(('exit0-despite-damage', 'exit 0 although %r is damaged' % f.name))
        for key, f in sorted(named.items()):
            if f.damaged or (f.unsure and key in ours):
                continue
            if ours.get(key) != f.content:
                found.append(('exit0-file-missing' if key not in ours else 'exit0-wrong-data',
                              'exit 0 but %s %s' % (key, 'was not written' if key not in ours else 'holds other bytes')))
    elif verdict.files and not damaged and not verdict.defects and not any(f.flawed for f in verdict.files):
        found.append(('partial-without-damage', 'exit %s although %s finds nothing wrong' % (run.code, verdict.source)))
    for key, data in sorted(ours.items()):
        plain, mark = marked_key(key)
        f = named.get(plain)
        if f is None and unnamed:
            # A part the oracle names not, or not surely: named by its type ("part-1.jpg") or
            # by what the program read of its header.
            f = next((u for u in unnamed if u.content == data), None)
            if f is None and mark is not None:
                continue  # kept marked: what it holds is said to be damaged
            if f is None:
                found.append(('unnamed-wrong-data', 'exit %s and %s holds no unnamed part\'s bytes' % (run.code, key)))
            else:
                unnamed.remove(f)
            continue
        if f is None:
            found.append(('extra-file', 'exit %s and %s was written, which the input does not hold' % (run.code, key)))
        elif mark is None and not f.unsure and (f.damaged or f.content != data):
            found.append(('wrong-data', 'exit %s and %s holds bytes that are not %s' %
                          (run.code, key, 'its good ones' if not f.damaged else 'known: it is damaged')))
        elif mark is not None and run.code == 0:
            found.append(('exit0-marked', 'exit 0 and a file kept under a marked name: %s' % key))
        elif mark is not None and not f.damaged and verdict.source == 'reference':
            found.append(('marked-but-good', '%s marked, though %s finds it whole' % (key, verdict.source)))
        elif mark is not None:
            for at, body in f.verified:
                if data[at:at + len(body)] != body:
                    found.append(('marked-wrong-data', '%s lacks a part that passed its checks at %d' % (key, at)))
                    break
    return found


def make_case(rng, kind):
    return make_yenc_case(rng) if kind == 'yenc' else make_mime_case(rng)


def verdict_of(kind, data):
    return yenc_verdict(data) if kind == 'yenc' else mime_verdict(data)


def _self_check():
    """The reference reads the posts it is given unmutated as whole."""
    rng = random.Random(1)
    for _ in range(50):
        messages, _ = make_yenc(rng)
        for form in (corpus.mbox, corpus.capture, b''.join):
            verdict = yenc_verdict(form(messages))
            assert verdict.source and not any(f.damaged for f in verdict.files), verdict.defects


if __name__ == '__main__':
    _self_check()
    print('message_cases: the reference reads unmutated posts whole')
