#!/usr/bin/env python3
"""python_oracle.py FOLDER

Python's email package (compat32, what email.message_from_bytes gives) as the oracle for the
header side: a table of messages, and for each what Python says of its header and of every
part of its MIME tree, in FOLDER/answers.txt. oracle_test.cpp reads it, walks each message with our readers and
compares, key by key.

A row where we differ from Python says what we answer (ours=) and why (in its comment),
and what Python answers is checked too: a note that no longer marks a difference fails,
so every note stays true. Python's answers are written, never ours: the test computes those.

OUT: records separated by an empty line; each line KEY, a tab, and the value as hex of its
UTF-8 ('-' for none, '!' and a name for an exception Python raised). A record starts with
'case' (a message) or 'charset' (bytes in that charset, and Python's text for them).
"""
import email
import email.header
import email.utils
import os
import re
import sys

sys.dont_write_bytecode = True


def crlf(*lines):
    return ''.join(line + '\r\n' for line in lines).encode('utf-8', 'surrogateescape')


def lf(*lines):
    return ''.join(line + '\n' for line in lines).encode('utf-8', 'surrogateescape')


class Case:
    def __init__(self, name, message, ours=None):
        self.name = name
        self.message = message
        self.ours = ours or {}


CASES = [
    # Shapes mail and news programs save.
    Case('outlook-2016', crlf(
        'From: Anna <anna@example.com>',
        'To: "Bob" <bob@example.com>',
        'Subject: =?utf-8?B?w5xiZXJzaWNodCBmw7xyIE3DpHJ6?=',
        'Thread-Topic: =?utf-8?B?w5xiZXJzaWNodCBmw7xyIE3DpHJ6?=',
        'Content-Language: de-DE',
        'Content-Type: multipart/mixed;',
        '\tboundary="_004_DB6PR0801MB1768A1B2C3D4E5F6DB6PR0801MB1768eurp_"',
        'MIME-Version: 1.0',
        '',
        '--_004_DB6PR0801MB1768A1B2C3D4E5F6DB6PR0801MB1768eurp_',
        'Content-Type: text/plain; charset="utf-8"',
        'Content-Transfer-Encoding: base64',
        '',
        'SGFsbG8=',
        '',
        '--_004_DB6PR0801MB1768A1B2C3D4E5F6DB6PR0801MB1768eurp_',
        'Content-Type: application/pdf; name="=?utf-8?B?w5xiZXJzaWNodC5wZGY=?="',
        'Content-Description: =?utf-8?B?w5xiZXJzaWNodC5wZGY=?=',
        'Content-Disposition: attachment;',
        '\tfilename="=?utf-8?B?w5xiZXJzaWNodC5wZGY=?="; size=4;',
        '\tcreation-date="Tue, 10 Oct 2023 09:00:00 GMT";',
        '\tmodification-date="Tue, 10 Oct 2023 09:00:00 GMT"',
        'Content-Transfer-Encoding: base64',
        '',
        'JVBERg==',
        '',
        '--_004_DB6PR0801MB1768A1B2C3D4E5F6DB6PR0801MB1768eurp_--',
    ), ours={
        # Outlook puts RFC 2047 words inside the quoted name, which RFC 2047 forbids and
        # compat32 leaves encoded; we decode them, as Outlook's readers expect.
        'p2.filename': 'Übersicht.pdf',
    }),
    Case('thunderbird-long-name', crlf(
        'From: Carl <carl@example.org>',
        'Subject: =?UTF-8?Q?Gr=c3=bc=c3=9fe_aus_K=c3=b6ln?=',
        'User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:102.0) Gecko/20100101 Thunderbird/102.10.0',
        'MIME-Version: 1.0',
        'Content-Type: multipart/mixed; boundary="------------0aB1cD2eF3gH4iJ5kL6mN7oP"',
        '',
        'This is a multi-part message in MIME format.',
        '--------------0aB1cD2eF3gH4iJ5kL6mN7oP',
        'Content-Type: text/plain; charset=UTF-8; format=flowed',
        'Content-Transfer-Encoding: 8bit',
        '',
        'Hallo',
        '',
        '--------------0aB1cD2eF3gH4iJ5kL6mN7oP',
        'Content-Type: application/vnd.openxmlformats-officedocument.wordprocessingml.document;',
        ' name="=?UTF-8?B?U2VociBsYW5nZXIgRGF0ZWluYW1lIG1pdCDDnG1sYXV0ZW4gdW5k?=',
        ' =?UTF-8?B?IG5vY2ggbWVociBUZXh0LmRvY3g=?="',
        'Content-Disposition: attachment;',
        " filename*0*=UTF-8''%53%65%68%72%20%6C%61%6E%67%65%72%20%44%61%74%65%69;",
        ' filename*1*=%6E%61%6D%65%20%6D%69%74%20%C3%9C%6D%6C%61%75%74%65%6E%20;',
        ' filename*2*=%75%6E%64%20%6E%6F%63%68%20%6D%65%68%72%20%54%65%78%74%2E;',
        ' filename*3*=%64%6F%63%78',
        'Content-Transfer-Encoding: base64',
        '',
        'UEsDBA==',
        '',
        '--------------0aB1cD2eF3gH4iJ5kL6mN7oP--',
    )),
    Case('apple-mail', crlf(
        'From: Dana <dana@example.net>',
        'Content-Type: multipart/mixed;',
        '\tboundary="Apple-Mail=_6C1F3A0E-5B2D-4E8F-9A7C-1D2E3F4A5B6C"',
        'Mime-Version: 1.0 (Mac OS X Mail 16.0 \\(3731.500.231\\))',
        'Subject: Photos',
        '',
        '',
        '--Apple-Mail=_6C1F3A0E-5B2D-4E8F-9A7C-1D2E3F4A5B6C',
        'Content-Transfer-Encoding: 7bit',
        'Content-Type: text/plain;',
        '\tcharset=us-ascii',
        '',
        'See attached.',
        '',
        '--Apple-Mail=_6C1F3A0E-5B2D-4E8F-9A7C-1D2E3F4A5B6C',
        'Content-Disposition: attachment;',
        "\tfilename*=utf-8''Gr%C3%BC%C3%9Fe%20vom%20See.jpeg",
        'Content-Type: image/jpeg;',
        '\tx-unix-mode=0644;',
        '\tname="=?utf-8?Q?Gr=C3=BC=C3=9Fe_vom_See=2Ejpeg?="',
        'Content-Transfer-Encoding: base64',
        '',
        '/9j/4A==',
        '--Apple-Mail=_6C1F3A0E-5B2D-4E8F-9A7C-1D2E3F4A5B6C',
        'Content-Disposition: attachment;',
        '\tfilename=notes.txt',
        'Content-Type: text/plain;',
        '\tx-unix-mode=0644;',
        '\tname="notes.txt"',
        'Content-Transfer-Encoding: 7bit',
        '',
        'notes',
        '--Apple-Mail=_6C1F3A0E-5B2D-4E8F-9A7C-1D2E3F4A5B6C--',
    )),
    Case('gmail', crlf(
        'MIME-Version: 1.0',
        'From: Eve <eve@gmail.com>',
        'Date: Mon, 2 Oct 2023 10:00:00 +0200',
        'Message-ID: <CAF=abc@mail.gmail.com>',
        'Subject: =?UTF-8?Q?Fotos_vom_Wochenende_=F0=9F=93=B7?=',
        'Content-Type: multipart/mixed; boundary="000000000000a1b2c3060521f0e1"',
        '',
        '--000000000000a1b2c3060521f0e1',
        'Content-Type: multipart/alternative; boundary="000000000000a1b2c2060521f0df"',
        '',
        '--000000000000a1b2c2060521f0df',
        'Content-Type: text/plain; charset="UTF-8"',
        '',
        'Hi',
        '',
        '--000000000000a1b2c2060521f0df',
        'Content-Type: text/html; charset="UTF-8"',
        '',
        '<div>Hi</div>',
        '',
        '--000000000000a1b2c2060521f0df--',
        '--000000000000a1b2c3060521f0e1',
        'Content-Type: image/jpeg; name="=?UTF-8?B?U3RyYW5kIOKAkyBNb3JnZW4uanBn?="',
        'Content-Disposition: attachment; filename="=?UTF-8?B?U3RyYW5kIOKAkyBNb3JnZW4uanBn?="',
        'Content-Transfer-Encoding: base64',
        'Content-ID: <f_lnb2c3d40>',
        'X-Attachment-Id: f_lnb2c3d40',
        '',
        '/9j/4A==',
        '--000000000000a1b2c3060521f0e1--',
    ), ours={
        # Gmail, like Outlook, encodes names as RFC 2047 words inside quotes.
        'p4.filename': 'Strand – Morgen.jpg',
    }),
    Case('outlook-express-6', crlf(
        'From: "Frank" <frank@example.de>',
        'Subject: =?iso-8859-1?Q?Lebenslauf_und_Zeugnisse?=',
        'MIME-Version: 1.0',
        'Content-Type: multipart/mixed;',
        '\tboundary="----=_NextPart_000_0005_01C3A1B2.C3D4E5F0"',
        'X-Priority: 3',
        'X-Mailer: Microsoft Outlook Express 6.00.2800.1106',
        '',
        'This is a multi-part message in MIME format.',
        '',
        '------=_NextPart_000_0005_01C3A1B2.C3D4E5F0',
        'Content-Type: text/plain;',
        '\tcharset="iso-8859-1"',
        'Content-Transfer-Encoding: quoted-printable',
        '',
        'Sehr geehrte Damen und Herren,',
        '',
        '------=_NextPart_000_0005_01C3A1B2.C3D4E5F0',
        'Content-Type: application/msword;',
        '\tname="=?iso-8859-1?Q?Lebenslauf_M=FCller.doc?="',
        'Content-Transfer-Encoding: base64',
        'Content-Disposition: attachment;',
        '\tfilename="=?iso-8859-1?Q?Lebenslauf_M=FCller.doc?="',
        '',
        '0M8R4KGxGuE=',
        '',
        '------=_NextPart_000_0005_01C3A1B2.C3D4E5F0--',
    ), ours={
        # Outlook Express writes RFC 2047 words inside quotes too.
        'p2.filename': 'Lebenslauf Müller.doc',
    }),
    Case('forte-agent-uuencode', crlf(
        'From: poster@example.net (Poster)',
        'Newsgroups: alt.binaries.pictures.misc',
        'Subject: holiday.jpg (1/3)',
        'Message-ID: <abc123@news.example.net>',
        'X-Newsreader: Forte Agent 1.93/32.576 English (American)',
        'Lines: 3',
        '',
        'begin 644 holiday.jpg',
        'M_]C_X``02D9)1@`!`0$`2`!(``#_VP!#``,"`@,"`@,#`P,$`P,$!0@%!00$',
    )),
    Case('forte-agent-mime', crlf(
        'From: poster@example.net (Poster)',
        'Newsgroups: alt.binaries.pictures.misc',
        'Subject: [1/1] "holiday.jpg" - 12 kB',
        'MIME-Version: 1.0',
        'Content-Type: multipart/mixed; boundary="=_agent-12345-0"',
        'X-Newsreader: Forte Agent 3.3/32.846',
        '',
        '--=_agent-12345-0',
        'Content-Type: image/jpeg; name="holiday.jpg"',
        'Content-Transfer-Encoding: base64',
        'Content-Disposition: attachment; filename="holiday.jpg"',
        '',
        '/9j/4A==',
        '--=_agent-12345-0--',
    )),
    Case('slrn', lf(
        'From: Grace <grace@example.org>',
        'Newsgroups: de.comp.misc',
        'Subject: Re: =?ISO-8859-1?Q?Gr=FC=DFe?= aus =?ISO-8859-1?Q?M=FCnchen?=',
        'User-Agent: slrn/1.0.3 (Linux)',
        'Mime-Version: 1.0',
        'Content-Type: text/plain; charset=iso-8859-1',
        'Content-Transfer-Encoding: 8bit',
        '',
        'Hallo.',
    )),
    Case('news-post-without-blank-line', crlf(
        'From: poster@example.net',
        'Subject: pic.jpg (2/3)',
        'M_]C_X``02D9)1@`!`0$`2`!(``#_VP!#``,"`@,"`@,#`P,$`P,$!0@%!00$',
        'end',
    )),
    Case('yenc-post', crlf(
        'From: poster@example.net',
        'Newsgroups: alt.binaries.test',
        'Subject: [1/3] - "pics.part1.rar" yEnc (01/20)',
        '',
        '=ybegin part=1 total=20 line=128 size=1000 name=pics.part1.rar',
    )),
    Case('message-partial', crlf(
        'From: a@example.com',
        'Subject: big file (part 2 of 3)',
        'MIME-Version: 1.0',
        'Content-Type: message/partial; id="ABC@host.example.com"; number=2; total=3',
        '',
        'data',
    )),
    Case('forwarded-message', crlf(
        'From: a@example.com',
        'Content-Type: multipart/mixed; boundary=outer',
        '',
        '--outer',
        'Content-Type: message/rfc822',
        '',
        'From: b@example.com',
        'Subject: inner',
        'Content-Type: multipart/mixed; boundary=inner',
        '',
        '--inner',
        'Content-Type: application/zip; name=inner.zip',
        'Content-Transfer-Encoding: base64',
        '',
        'UEsDBA==',
        '--inner--',
        '--outer--',
    )),

    # RFC 2231.
    Case('rfc2231-sections-out-of-order', crlf(
        'Content-Type: application/octet-stream',
        'Content-Disposition: attachment; filename*2=".txt"; filename*0="long-"; filename*1="name"',
        '',
    )),
    Case('rfc2231-missing-section', crlf(
        'Content-Disposition: attachment; filename*0="a"; filename*2="c.txt"',
        '',
    )),
    Case('rfc2231-mixed-sections', crlf(
        "Content-Disposition: attachment; filename*0*=utf-8''%C3%A9t%C3%A9; filename*1=\".txt\"",
        '',
    )),
    Case('rfc2231-plain-section-keeps-percent', crlf(
        "Content-Disposition: attachment; filename*0*=utf-8''a; filename*1=%41.txt",
        '',
    )),
    Case('rfc2231-prefix-only-in-encoded-section-0', crlf(
        "Content-Disposition: attachment; filename*0=a'b'c; filename*1*=%41.txt",
        '',
    ), ours={
        # Section 0 is not encoded, so it has no charset'language' prefix (RFC 2231 section
        # 4.1): "a'b'c" is the name's. compat32 joins the sections first and takes the
        # prefix off the whole, then meets the charset "a", which it does not know.
        'p0.filename': "a'b'cA.txt",
    }),
    Case('rfc2231-plain-and-extended', crlf(
        "Content-Disposition: attachment; filename=\"fallback.txt\"; filename*=utf-8''real%20name.txt",
        '',
    ), ours={
        # compat32 returns the first parameter called filename after RFC 2231 decoding,
        # which puts plain parameters first: the fallback a sender writes for old readers.
        # The extended one is the sender's name (RFC 6266 section 4.3).
        'p0.filename': 'real name.txt',
    }),
    Case('rfc2231-whole-and-sections', crlf(
        "Content-Disposition: attachment; filename*=utf-8''whole.txt; filename*0=sec; filename*1=tion.txt",
        '',
    ), ours={
        # compat32 sorts the sections with the unnumbered one among them, comparing None
        # with an int: TypeError. The whole value needs no assembly and counts.
        'p0.filename': 'whole.txt',
    }),
    Case('rfc2231-latin1-with-language', crlf(
        "Content-Disposition: attachment; filename*=iso-8859-1'fr'r%E9sum%E9.txt",
        '',
    )),
    Case('rfc2231-unknown-charset', crlf(
        "Content-Disposition: attachment; filename*=x-unknown''caf%C3%A9.txt",
        '',
    ), ours={
        # compat32 falls back to showing each byte as a Latin-1 character ("cafÃ©"); we read
        # an unknown charset as unlabelled text, and these bytes are valid UTF-8.
        'p0.filename': 'café.txt',
    }),
    Case('rfc2231-quoted-extended', crlf(
        "Content-Disposition: attachment; filename*=\"utf-8''a%20b.txt\"",
        '',
    )),
    Case('rfc2231-boundary-and-charset', crlf(
        "Content-Type: text/plain; charset*=us-ascii'en'utf-8",
        '',
    )),
    Case('rfc2231-in-content-type-name', crlf(
        "Content-Type: application/pdf; name*0*=utf-8''%C3%BC; name*1=ber.pdf",
        '',
    )),

    # Parameters.
    Case('duplicate-filename', crlf(
        'Content-Disposition: attachment; filename="first.txt"; filename="second.txt"',
        '',
    )),
    Case('quoted-escapes', crlf(
        'Content-Disposition: attachment; filename="a \\"quoted\\" name.txt"',
        '',
    )),
    Case('windows-path-in-quotes', crlf(
        'Content-Disposition: attachment; filename="C:\\temp\\report.doc"',
        '',
    )),
    Case('semicolon-in-quotes', crlf(
        'Content-Disposition: attachment; filename="a;b.txt"',
        '',
    )),
    Case('stray-semicolons', crlf(
        'Content-Type: text/plain;; charset="utf-8";',
        '',
    )),
    Case('upper-case-everything', crlf(
        'CONTENT-TYPE: TEXT/PLAIN; CHARSET=UTF-8; NAME="A.TXT"',
        '',
    )),
    Case('unquoted-name-with-blanks', crlf(
        'Content-Disposition: attachment; filename=my holiday pic.jpg',
        '',
    )),
    Case('comment-after-type', crlf(
        'Content-Type: text/plain (a comment) ; charset=us-ascii',
        '',
    ), ours={
        # RFC 2045 allows comments there; compat32 keeps everything before the ';' as the
        # type, comment and all.
        'p0.content_type': 'text/plain',
    }),
    Case('missing-semicolon', crlf(
        'Content-Type: text/plain charset=us-ascii',
        '',
    ), ours={
        # compat32 takes "text/plain charset=us-ascii" for the type and finds no charset.
        # We end the type at the blank and read the rest as the parameter it plainly is.
        'p0.content_type': 'text/plain',
        'p0.charset': 'us-ascii',
    }),
    Case('filename-without-value', crlf(
        'Content-Disposition: attachment; filename',
        '',
    ), ours={
        # compat32 gives an empty name; a part whose name is empty has none, and the
        # caller names it by its type.
        'p0.filename': None,
    }),
    Case('empty-filename-falls-back', crlf(
        'Content-Type: application/pdf; name="real.pdf"',
        'Content-Disposition: attachment; filename=""',
        '',
    ), ours={
        # As above: an empty filename is no name, so the type's name is taken.
        'p0.filename': 'real.pdf',
    }),
    Case('invalid-type-keeps-name', crlf(
        'Content-Type: application; name="a.zip"',
        '',
    )),
    Case('disposition-misspelt', crlf(
        'Content-Disposition: attachement; filename=a.zip',
        '',
    )),
    Case('boundary-trailing-blank', crlf(
        'Content-Type: multipart/mixed; boundary="b1 "',
        '',
        '--b1',
        'Content-Type: text/plain',
        '',
        'x',
        '--b1--',
    )),
    Case('boundary-long', crlf(
        'Content-Type: multipart/mixed; boundary="' + 'x' * 100 + '"',
        '',
        '--' + 'x' * 100,
        'Content-Type: application/zip; name=a.zip',
        '',
        'x',
        '--' + 'x' * 100 + '--',
    )),
    Case('boundary-padding-and-lookalikes', crlf(
        'Content-Type: multipart/mixed; boundary=b',
        '',
        'preamble',
        '--b  ',
        'Content-Type: text/plain',
        '',
        '--bx is no boundary',
        ' --b neither',
        '--b',
        'Content-Type: application/zip; name=z.zip',
        '',
        'z',
        '--b--  ',
        'epilogue',
    )),
    Case('boundary-never-closes', crlf(
        'Content-Type: multipart/mixed; boundary=b',
        '',
        '--b',
        'Content-Type: application/zip; name=z.zip',
        '',
        'z',
    )),
    Case('lf-lines', lf(
        'Content-Type: multipart/mixed; boundary=b',
        '',
        '--b',
        'Content-Type: application/zip;',
        ' name=z.zip',
        '',
        'z',
        '--b--',
    )),

    # Header blocks.
    Case('folded-subject', crlf(
        'Subject: a long',
        ' subject\tfolded',
        'X: y',
        '',
        'body',
    )),
    Case('first-line-folded', crlf(
        ' stray',
        'Subject: x',
        '',
        'body',
    )),
    Case('field-without-name', crlf(
        'Subject: x',
        ': nameless',
        'To: y',
        '',
        'body',
    )),
    Case('obsolete-blank-before-colon', crlf(
        'From: a@example.com',
        'Subject : hello',
        '',
        'body',
    ), ours={
        # RFC 5322 section 4.5.1 (obs-optional) lets blanks stand between a field's name and
        # its colon, and readers must take it; compat32 ends the header at such a line.
        'fields': 'From: a@example.com\nSubject: hello',
        'body': 'body\r\n',
        'p0.subject': 'hello',
    }),
    Case('envelope-line', lf(
        'From someone@example.net Sat Jan  3 01:05:34 2004',
        'Subject: x',
        '',
        'body',
    )),

    # Encoded-words in Subject.
    Case('subject-adjacent-words', crlf('Subject: =?utf-8?q?Hello?= =?utf-8?q?_World?=', '')),
    Case('subject-split-character', crlf('Subject: =?utf-8?B?4oI=?= =?utf-8?B?rA==?= sign', '')),
    Case('subject-mixed', crlf('Subject: Re: =?iso-8859-1?q?caf=E9?= latte', '')),
    Case('subject-two-charsets', crlf('Subject: =?iso-8859-1?q?caf=E9?= =?utf-8?q?=E2=82=AC?=', '')),
    Case('subject-malformed-word', crlf('Subject: =?utf-8?x?abc?= test', '')),
    Case('subject-language-suffix', crlf('Subject: =?utf-8*en?q?hello?=', ''), ours={
        # RFC 2231 section 5 adds "*language" to an encoded-word's charset; compat32 looks
        # the whole "utf-8*en" up as a codec and raises LookupError.
        'p0.subject': 'hello',
    }),
    Case('subject-bad-base64', crlf('Subject: =?utf-8?b?####?= x', ''), ours={
        # compat32's decode_header drops a word whose base64 does not decode, and the
        # reader never learns there was one; a malformed word stays as text (RFC 2047
        # section 6.3 leaves it to be shown as it is).
        'p0.subject': '=?utf-8?b?####?= x',
    }),
    Case('subject-news-counter-encoded', crlf(
        'Subject: =?UTF-8?B?W0ZvdG9zXSAiU3RyYW5kLmpwZyIgeUVuYyAoMS8yKQ==?=', '')),
]

# Python's codecs as the reference for the charsets we convert ourselves on every platform.
UTF8_FAULTS = [b'\x80', b'\xbf\xbf', b'\xc0\xaf', b'\xc1\xbf', b'\xe0\x80\x80', b'\xe0\x9f\xbf', b'\xed\xa0\x80',
               b'\xf0\x80\x80\x80', b'\xf4\x90\x80\x80', b'\xf5\x80', b'\xfe\xff', b'\xe2\x82', b'\xf0\x9f\x98',
               b'\xc3', b'\xe2\x82\xac\xac', b'\xf0\x9f\x98\x80\x80']
CHARSETS = [
    ('iso-8859-1', bytes(range(256))),
    # Python's cp1252 leaves five bytes undefined; we give them the C1 controls, as Windows
    # does (code_pages_test.cpp proves that under Wine).
    ('windows-1252', bytes(b for b in range(256) if b not in (0x81, 0x8d, 0x8f, 0x90, 0x9d))),
    ('us-ascii', bytes(range(128))),
    ('iso-8859-10', bytes(range(256))),
    ('iso-8859-14', bytes(range(256))),
    ('iso-8859-16', bytes(range(256))),
    ('utf-8', 'Grüße € 😀 日本語'.encode()),
    # Invalid sequences, each between two valid characters, replaced as Python's decoder
    # replaces them (one U+FFFD for each maximal invalid subsequence).
    ('utf-8', b'a' + b'b'.join(UTF8_FAULTS) + b'\xc3\xa9'),
]

KEYS = ('content_type', 'filename', 'disposition', 'boundary', 'charset', 'encoding', 'partial')


def unfold(value):
    return re.sub(r'\r?\n(?=[ \t])', '', value)


def encoding_of(part):
    cte = part.get('content-transfer-encoding')
    if cte is None:
        return '7bit'
    cte = cte.strip().lower()
    if cte in ('x-uuencode', 'x-uue', 'uuencode', 'uue'):
        return 'uuencode'
    return cte if cte in ('7bit', '8bit', 'binary', 'base64', 'quoted-printable') else 'unknown'


def answer(fn):
    try:
        value = fn()
    except Exception as e:  # noqa: BLE001  the exception is the answer
        return '!' + type(e).__name__
    return value


def part_answers(part):
    charset = part.get_param('charset')
    partial = None
    if part.get_content_type() == 'message/partial':
        partial = '|'.join(str(part.get_param(k)) for k in ('id', 'number', 'total'))
    return {
        'content_type': answer(part.get_content_type),
        'filename': answer(part.get_filename),
        'disposition': answer(part.get_content_disposition),
        'boundary': answer(part.get_boundary) if part.get_content_maintype() == 'multipart' else None,
        'charset': email.utils.collapse_rfc2231_value(charset) if charset is not None else None,
        'encoding': encoding_of(part),
        'partial': partial,
    }


def answers(message):
    msg = email.message_from_bytes(message)
    found = {'fields': '\n'.join('%s: %s' % (k, unfold(v).strip(' \t')) for k, v in msg.items())}
    if not msg.is_multipart():
        found['body'] = msg.get_payload()
    parts = list(msg.walk())
    found['parts'] = str(len(parts))
    for i, part in enumerate(parts):
        for key, value in part_answers(part).items():
            found['p%d.%s' % (i, key)] = value
        found['p%d.subject' % i] = None
        if part.get('subject') is not None:
            # compat32 hands the value over folded; RFC 5322 unfolds it first.
            subject = unfold(part['subject'])
            found['p%d.subject' % i] = answer(
                lambda: str(email.header.make_header(email.header.decode_header(subject))))
    return found


def encoded(value):
    if value is None:
        return '-'
    if value.startswith('!'):
        return value
    return value.encode('utf-8', 'surrogateescape').hex()


def main():
    os.makedirs(sys.argv[1], exist_ok=True)
    with open(os.path.join(sys.argv[1], 'answers.txt'), 'w') as out:
        for case in CASES:
            found = answers(case.message)
            for key in case.ours:
                if key not in found:
                    sys.exit('python_oracle.py: %s: ours= names %s, which Python does not answer' % (case.name, key))
            out.write('case\t%s\n' % case.name.encode().hex())
            out.write('message\t%s\n' % case.message.hex())
            for key, value in found.items():
                out.write('python.%s\t%s\n' % (key, encoded(value)))
            for key, value in case.ours.items():
                out.write('ours.%s\t%s\n' % (key, encoded(value)))
            out.write('\n')
        for label, data in CHARSETS:
            out.write('charset\t%s\n' % label.encode().hex())
            out.write('message\t%s\n' % data.hex())
            out.write('python.text\t%s\n\n' % data.decode(label, 'replace').encode().hex())


if __name__ == '__main__':
    main()
