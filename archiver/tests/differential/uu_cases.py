"""Uuencoded messages for the differential test: made with binascii.b2a_uu, varied, and decoded
by an oracle that reads the lines with binascii.a2b_uu.

The oracle follows the block rules the program documents, which are those of uudecode
with two allowances for what news transit does to a message:
- Lines end in CR LF, LF or a lone CR, mixed freely.
- A block starts at a begin line by the program's one rule (archiver/uu/begin_line.h,
  Tolvane's detector's): "begin ", three octal digits and at least three bytes more. The
  mode runs on over further octal digits; the name is the rest without the blanks and
  tabs around it, and may be empty (refused with a message). It ends at a line that is
  "end" (trailing blanks allowed). A block without its end line, or with a line that is not uuencoded data
  inside it, is cut short and not written; that line may start the next block.
- The name's folder part is dropped ("../x", "C:\\x", "/x" all write x); a name that
  still does not make a plain Windows name is refused with a message.
- A data line: a count character (blank to backquote), then the characters of that many
  bytes. Characters the line lacks count as zero (trailing blanks stripped in transit;
  binascii reads them so too). Deliberate differences from binascii: bits in the
  padding characters after the last byte are ignored; up to two
  characters after the data are check characters some encoders add (binascii calls
  them "Trailing garbage", so they are cut off before it decodes); an empty line is a
  zero-length line whose blank was stripped (binascii would take the missing count
  character as 32 bytes of zeros); and binascii takes any count character modulo 64,
  where one outside blank to backquote ends the block.
- Two blocks of one name (or names equal but for case): with overwrite on, the later.
"""

import binascii
import re

from checks import Entry, Expectation, windows_key

PLAIN_NAMES = ['picture.jpg', 'readme.txt', 'Data.BIN', 'notes.md', 'a b.txt', 'caf\u00e9.txt']
CLIMBING_NAMES = ['../up.txt', '..\\up.txt', 'C:\\windows\\x.txt', '/abs.txt', '\\\\server\\share\\x.txt',
                  'sub/dir/deep.txt', '../../tolvane-fuzz-escape.txt']
REFUSED_NAMES = ['C:x.txt', 'con.txt', 'a:b.txt', 'trailing.', 'dir/', 'what?.txt']
LINE_ENDS = [b'\n', b'\r\n', b'\r']


def _is_uu_char(c):
    return 32 <= c <= 96


def decode_line(line):
    """The bytes of one data line, or None when it is not one (see the rules above)."""
    if not line:
        return b''
    if not _is_uu_char(line[0]):
        return None
    count = (line[0] - 32) & 63
    padded = 4 * ((count + 2) // 3)
    body = line[1:]
    if len(body) > padded + 2 or not all(_is_uu_char(c) for c in body):
        return None
    # Only the characters that carry the count's bits go to binascii: it would call
    # non-zero bits in the padding "Trailing garbage", and the program ignores them.
    return binascii.a2b_uu(line[:1 + (count * 4 + 2) // 3])


def parse_begin(line):
    """The name of a begin line (b'' for one without a name); None for any other line."""
    if len(line) < 12 or not re.match(rb'begin [0-7]{3}', line):
        return None
    return re.match(rb'begin [0-7]+(.*)\Z', line, re.S).group(1).strip(b' \t')


def is_end(line):
    return line.rstrip(b' \t') == b'end'


def split_lines(data):
    lines = re.split(rb'\r\n|\n|\r', data)
    if lines and lines[-1] == b'':
        lines.pop()
    return lines


def decode_name(raw):
    try:
        return raw.decode('utf-8')
    except UnicodeDecodeError:
        return raw.decode('cp1252', errors='replace')


def last_component(name):
    return re.split(r'[\\/]', name)[-1]


def expect(data):
    """The expectation for a message: one entry per block, in order."""
    lines = split_lines(data)
    entries = []
    at = 0
    carried = None
    while True:
        if carried is not None:
            line, carried = carried, None
        elif at < len(lines):
            line = lines[at]
            at += 1
        else:
            break
        raw = parse_begin(line)
        if raw is None:
            continue
        given = decode_name(raw)
        name = last_component(given)
        entry = Entry(given, windows_key(name), False)
        entries.append(entry)
        decoded = bytearray()
        while True:
            if at >= len(lines):
                entry.problem = 'cut short: no end line'
                break
            line = lines[at]
            at += 1
            if is_end(line):
                entry.content = bytes(decoded)
                break
            part = decode_line(line)
            if part is None:
                entry.problem = 'cut short by the line %r' % line[:40]
                carried = line
                break
            decoded += part
    return Expectation('binascii', entries, [('blocks' if entries else 'no blocks', '')])


def encode_block(rng, name, payload):
    backtick = rng.random() < 0.5
    lines = [b'begin %s %s' % (rng.choice([b'644', b'600', b'0755', b'100644']), name.encode('utf-8'))]
    for i in range(0, len(payload), 45):
        lines.append(binascii.b2a_uu(payload[i:i + 45], backtick=backtick).rstrip(b'\n'))
    lines.append(b'`' if backtick else b' ')
    lines.append(b'end')
    return lines


def make_message(rng):
    """A news message with one to three blocks among text: a list of lines."""
    lines = [b'From: poster@example.net', b'Subject: files (1/1)', b'', b'Some text before.']
    for _ in range(rng.choice([1, 1, 2, 3])):
        size = rng.choice([0, 1, 44, 45, 46, 90, rng.randint(0, 3000)])
        payload = bytes(rng.getrandbits(8) for _ in range(size))
        lines += encode_block(rng, rng.choice(PLAIN_NAMES), payload)
        lines += [b'', b'text between']
    lines += [b'-- ', b'signature']
    return lines


def _data_lines(lines):
    return [i for i, line in enumerate(lines) if decode_line(line) and not is_end(line)]


def _begin_lines(lines):
    return [i for i, line in enumerate(lines) if parse_begin(line) is not None]


def cut_short(rng, lines):
    if len(lines) < 2:
        return None
    return lines[:rng.randrange(1, len(lines))], 'cut after a line'


def drop_end(rng, lines):
    ends = [i for i, line in enumerate(lines) if is_end(line)]
    if not ends:
        return None
    i = rng.choice(ends)
    return lines[:i] + lines[i + 1:], 'end line %d removed' % i


def bad_length(rng, lines):
    data = _data_lines(lines)
    if not data:
        return None
    i = rng.choice(data)
    line = bytearray(lines[i])
    line[0] = rng.choice([line[0] + 1, line[0] - 1, 32 + rng.randint(0, 64), rng.randint(0, 255)]) & 0xFF
    return lines[:i] + [bytes(line)] + lines[i + 1:], 'count character of line %d changed' % i


def strip_end(rng, lines):
    data = _data_lines(lines)
    if not data:
        return None
    i = rng.choice(data)
    cut = rng.randint(1, 4)
    return lines[:i] + [lines[i][:-cut] if len(lines[i]) > cut else b''] + lines[i + 1:], \
        '%d characters stripped from line %d' % (cut, i)


def check_characters(rng, lines):
    data = _data_lines(lines)
    if not data:
        return None
    i = rng.choice(data)
    extra = bytes(rng.randint(32, 96) for _ in range(rng.choice([1, 2, 3])))
    return lines[:i] + [lines[i] + extra] + lines[i + 1:], '%d characters added to line %d' % (len(extra), i)


def bad_character(rng, lines):
    data = _data_lines(lines)
    if not data:
        return None
    i = rng.choice(data)
    line = bytearray(lines[i])
    line[rng.randrange(len(line))] = rng.choice([ord('a'), ord('~'), 9, 0, 200])
    return lines[:i] + [bytes(line)] + lines[i + 1:], 'a character of line %d made invalid' % i


def insert_line(rng, lines):
    i = rng.randrange(len(lines) + 1)
    new = rng.choice([b'', b'-- ', b'Some text in the middle', b'begin 644 inner.txt', b'end', b'  '])
    return lines[:i] + [new] + lines[i:], 'line %r inserted at %d' % (new, i)


def rename(rng, lines):
    begins = _begin_lines(lines)
    if not begins:
        return None
    i = rng.choice(begins)
    name = rng.choice(CLIMBING_NAMES + REFUSED_NAMES + PLAIN_NAMES + ['README.TXT', 'Picture.JPG'])
    mode = lines[i].split(b' ')[1]
    trailing = rng.choice([b'', b' ', b' \t '])
    return lines[:i] + [b'begin ' + mode + b' ' + name.encode('utf-8') + trailing] + lines[i + 1:], \
        'block at %d renamed %r' % (i, name)


def same_name_twice(rng, lines):
    begins = _begin_lines(lines)
    if len(begins) < 2:
        return None
    first, second = rng.sample(begins, 2)
    name = parse_begin(lines[first])
    if rng.random() < 0.5:
        name = name.swapcase()
    mode = lines[second].split(b' ')[1]
    return lines[:second] + [b'begin ' + mode + b' ' + name] + lines[second + 1:], \
        'block at %d given the name of the block at %d' % (second, first)


def break_begin(rng, lines):
    begins = _begin_lines(lines)
    if not begins:
        return None
    i = rng.choice(begins)
    broken = rng.choice([lines[i].replace(b'begin ', b'begin  ', 1), lines[i].replace(b' ', b'x', 1),
                         re.sub(rb'^begin [0-7]+', b'begin 6x4', lines[i])])
    return lines[:i] + [broken] + lines[i + 1:], 'begin line %d changed to %r' % (i, broken[:30])


MUTATIONS = [(cut_short, 2), (drop_end, 2), (bad_length, 3), (strip_end, 3), (check_characters, 2),
             (bad_character, 2), (insert_line, 2), (rename, 3), (same_name_twice, 2), (break_begin, 1)]


def join(rng, lines):
    """The message's bytes: one line end throughout, or mixed; sometimes none at the end."""
    style = rng.choice(['lf', 'crlf', 'cr', 'mixed'])
    ends = [rng.choice(LINE_ENDS) if style == 'mixed' else {'lf': b'\n', 'crlf': b'\r\n', 'cr': b'\r'}[style]
            for _ in lines]
    data = b''.join(line + end for line, end in zip(lines, ends))
    if rng.random() < 0.1:
        data = data.rstrip(b'\r\n')
    return data, style


def make_case(rng):
    """A message and what was done to it."""
    lines = make_message(rng)
    done = []
    functions = [f for f, weight in MUTATIONS for _ in range(weight)]
    for _ in range(rng.choice([0, 1, 1, 2, 3])):
        for _ in range(10):
            result = rng.choice(functions)(rng, lines)
            if result is not None:
                lines, what = result
                done.append(what)
                break
    data, style = join(rng, lines)
    done.append('line ends: %s' % style)
    if rng.random() < 0.1:
        cut = rng.randrange(len(data)) if data else 0
        data = data[:cut]
        done.append('cut at byte %d' % cut)
    return data, done
