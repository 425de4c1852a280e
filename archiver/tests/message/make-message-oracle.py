#!/usr/bin/env python3
"""make-message-oracle.py FOLDER

The message reader's oracles: the corpus of message_corpus.py, each message saved in
FOLDER with what each independent reader asked of it made of it, for
message_oracle_test.cpp to read with our reader and compare:

- uudeview (Debian's uudeview, never in desperate mode) on the saved file, or on each
  message file of a case made of several: the files it writes and its verdict, from what
  it says (a CRC mismatch, missing parts, a file it could not decode).
- python: Python's email package (policy.default, as a program reading mail with it does)
  on MIME messages: the parts that are attachments (a file name, a disposition of
  attachment, or a type that is not text), their names and their decoded bytes; the
  fragments of a message/partial joined in their numbers' order and read as one message;
  its defects, as its verdict.
- sabyenc: python3-sabyenc's decode_usenet_chunks on each yEnc part (a raw capture's
  articles as the server sent them, dots stuffed), the parts placed at their =ypart
  offsets in a file of the =ybegin size; zeros where no part came, and the verdict its
  CRC checks give.
- model: the files the message was made from, under the names we keep them by.

FOLDER/answers.tsv, tab-separated lines:
  case NAME MESSAGE-FILE PARTS NOTE     (PARTS: offset:length,... or '-')
  oracle ORACLE VERDICT                 (for the case above; then its files)
  file HEX-OF-UTF-8-NAME DATA-FILE      (for the oracle above; an empty name: it gave none)
Runs under Debian's /usr/bin/python3, which has sabyenc3.
"""
import email
import email.policy
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import sabyenc3  # noqa: E402

import message_corpus  # noqa: E402

out = os.path.abspath(sys.argv[1])
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
saved = 0


def save(data):
    global saved
    saved += 1
    name = 'f%04d.bin' % saved
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)
    return name


def files_of(message, parts):
    return [message[o:o + n] for o, n in parts] if parts else [message]


# uudeview's words for what went wrong, by the verdict's kinds of damage.
UUDEVIEW_SAYS = [
    (re.compile(rb'CRC32 mismatch|checksum mismatch', re.I), 'crc-error'),
    (re.compile(rb'Missing Part|No Begin found', re.I), 'missing-parts'),
    (re.compile(rb'No End found|does not match expected size', re.I), 'size-error'),
    (re.compile(rb'^ERROR:', re.M), 'failed'),
]


def uudeview(case):
    with tempfile.TemporaryDirectory() as work:
        paths = []
        for number, data in enumerate(files_of(case.message, case.parts)):
            paths.append(os.path.join(work, 'message%d' % number))
            with open(paths[-1], 'wb') as f:
                f.write(data)
        target = os.path.join(work, 'out')
        os.makedirs(target)
        run = subprocess.run(['uudeview', '-i', '-o', '-p', target + '/'] + paths, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=120)
        said = run.stdout
        kinds = sorted({kind for pattern, kind in UUDEVIEW_SAYS if pattern.search(said)})
        if 'failed' in kinds and len(kinds) > 1:
            kinds.remove('failed')
        found = {}
        for name in sorted(os.listdir(target)):
            with open(os.path.join(target, name), 'rb') as f:
                found[name] = f.read()
        return '+'.join(kinds) or 'ok', found


def yenc_chunks(case):
    """Each yEnc part as sabyenc is given it: a capture's articles whole (sabyenc undoes
    the dots itself), else from each =ybegin line to its =yend line or the message's end."""
    if case.message.startswith(b'222 '):
        articles = re.split(rb'\r\n\.\r\n', case.message)
        return [a[a.index(b'=ybegin'):] + b'\r\n.\r\n' for a in articles if b'=ybegin' in a]
    chunks = []
    for data in files_of(case.message, case.parts):
        for match in re.finditer(rb'^=ybegin .*?(?:^=yend[^\n]*\n|\Z)', data, re.S | re.M):
            chunks.append(as_sent(match.group(0)))
    return chunks


def as_sent(saved):
    """A saved part as a news server sends it, which is what sabyenc reads: CR LF lines (no
    line end is data in yEnc), dots stuffed, the closing dot line."""
    lines = [l.rstrip(b'\r\n') for l in saved.splitlines(True)]
    return b''.join((b'.' + l if l.startswith(b'.') else l) + b'\r\n' for l in lines) + b'.\r\n'


def number(line, key):
    found = re.search(rb'(?:^| )' + key + rb'=(\d+)', line)
    return int(found.group(1)) if found else None


def sabyenc(case):
    files, kinds = {}, set()
    for chunk in yenc_chunks(case):
        begin_line = chunk.split(b'\n', 1)[0]
        second = chunk.split(b'\n', 2)[1] if chunk.count(b'\n') > 1 else b''
        size = number(begin_line, b'size')
        begin = number(begin_line, b'begin') or number(second, b'begin') if b'part=' in begin_line else 1
        try:
            decoded, name, crc_correct = sabyenc3.decode_usenet_chunks([chunk])
        except ValueError:  # "Could not get filename or CRC value"
            kinds.add('unreadable')
            continue
        name = name if isinstance(name, str) else name.decode('utf-8', 'replace')
        whole, covered = files.setdefault(name, (bytearray(size), []))
        whole[begin - 1:begin - 1 + len(decoded)] = decoded
        covered.append((begin - 1, begin - 1 + len(decoded)))
        if not re.search(rb'^=yend', chunk, re.M):
            kinds.add('size-error')
        elif not crc_correct:
            kinds.add('crc-error')
    for name, (whole, covered) in files.items():
        at = 0
        for b, e in sorted(covered):
            if b > at:
                kinds.add('missing-parts')
            at = max(at, e)
        if at < len(whole) and 'size-error' not in kinds:
            kinds.add('missing-parts')
    return '+'.join(sorted(kinds)) or 'ok', {name: bytes(whole) for name, (whole, _) in files.items()}


def messages_of(data):
    """An mbox's messages (quoted "From " lines unquoted), or the one message."""
    if not data.startswith(b'From '):
        return [data]
    pieces = re.split(rb'^From [^\n]*\n', data, flags=re.M)[1:]
    return [re.sub(rb'^>From ', b'From ', p, flags=re.M) for p in pieces]


def is_attachment(part):
    if part.is_multipart() or part.get_content_type() == 'message/rfc822':
        return False
    disposition = part.get_content_disposition()
    return (disposition not in (None, 'inline') or part.get_filename() is not None
            or part.get_content_maintype() != 'text')


def python_email(case):
    files, defects, partials = [], set(), {}
    queue = list(messages_of(case.message))
    while queue:
        data = queue.pop(0)
        message = email.message_from_bytes(data, policy=email.policy.default)
        if message.get_content_type() == 'message/partial':
            head = email.message_from_bytes(data, policy=email.policy.default, _class=email.message.Message)
            raw = data[data.index(b'\n\n') + 2:] if b'\n\n' in data else b''
            fragments = partials.setdefault(head.get_param('id'), {})
            fragments[int(head.get_param('number'))] = raw
            if len(fragments) == int(head.get_param('total') or 0):
                queue.append(b''.join(fragments[n] for n in sorted(fragments)))
            continue
        for part in message.walk():
            defects |= {type(d).__name__ for d in part.defects}
            if is_attachment(part):
                files.append((part.get_filename() or '', part.get_payload(decode=True) or b''))
    return '+'.join(sorted(defects)) or 'ok', dict(files)


ORACLES = {'uudeview': uudeview, 'sabyenc': sabyenc, 'python': python_email}

lines = []
for case in message_corpus.cases():
    parts = ','.join('%d:%d' % p for p in case.parts) if case.parts else '-'
    lines.append('\t'.join(['case', case.name, save(case.message), parts, case.note]))
    answers = [('model', (case.verdict, case.model))] + [(o, ORACLES[o](case)) for o in case.oracles]
    for oracle, (verdict, found) in answers:
        lines.append('\t'.join(['oracle', oracle, verdict]))
        for name, data in sorted(found.items()):
            lines.append('\t'.join(['file', name.encode('utf-8', 'surrogateescape').hex(), save(data)]))
with open(os.path.join(out, 'answers.tsv'), 'w', encoding='utf-8') as f:
    f.write('\n'.join(lines) + '\n')
print('make-message-oracle: %d cases in %s' % (sum(l.startswith('case') for l in lines), out))
