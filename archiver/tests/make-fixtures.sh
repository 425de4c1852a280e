#!/usr/bin/env bash
# make-fixtures.sh OUT_DIR
# Makes the archives and uuencoded news messages that the program tests unpack under Wine,
# with the real tools of this machine: Info-ZIP zip, python3's zipfile, 7-Zip, sharutils
# uuencode.
# originals/ holds the files every general zip must unpack to; the *-expected/ folders
# what the archives with non-ASCII names and the news messages hold.
set -euo pipefail
out=$1
encoders_dir=$(cd "$(dirname "$0")/differential" && pwd)
rm -rf "$out"
mkdir -p "$out/originals/docs/deeper" "$out/originals/empty-folder" "$out/uu-expected" \
  "$out/unicode-expected" "$out/cp437-source" "$out/cp437-expected"
export LC_ALL=C.UTF-8
cd "$out/originals"

python3 - <<'PY'
import os, random
rng = random.Random(20240611)
def write(path, data):
    with open(path, 'wb') as f:
        f.write(data)
write('readme.txt', b''.join(b'Line %d of a plain text file.\r\n' % i for i in range(2000)))
write('random.bin', bytes(rng.getrandbits(8) for _ in range(300000)))
write('zeros.bin', bytes(1 << 20))
write('empty.txt', b'')
write('all-bytes.bin', bytes(range(256)) * 17)
write('docs/deeper/notes.md', b'# Notes\n' + b'mixed content\n' * 5000)
write('../unicode-expected/na\u00efve caf\u00e9.txt', 'accents\n'.encode('utf-8'))
write('../unicode-expected/\u65e5\u672c\u8a9e.txt', 'non-Latin name\n'.encode('utf-8'))
# Info-ZIP stores a name's bytes as they are and flags nothing: bytes of code page 437
# make an archive whose names only that code page reads right.
write(b'../cp437-source/caf\x82 na\x8bve.txt', b'code page 437 name\n')
write('../cp437-expected/caf\u00e9 na\u00efve.txt', b'code page 437 name\n')
write('dated.txt', b'a file with a known time\n')
PY
touch -d '2001-02-03 04:05:06 UTC' dated.txt

# Info-ZIP: deflated (with its extended-time and Unicode path extra fields), stored, zip64,
# with a comment, behind a self-extracting stub (offsets not adjusted) and adjusted (-A).
zip -q -r ../infozip.zip .
zip -q -r -0 ../infozip-stored.zip .
zip -q -r -fz ../infozip-zip64.zip .
zip -q -r ../infozip-comment.zip . -z <<<'An archive comment, as a real tool writes it.'
head -c 40000 /dev/urandom > ../stub.bin
cat ../stub.bin ../infozip.zip > ../infozip-sfx.zip
cp ../infozip-sfx.zip ../infozip-sfx-adjusted.zip
zip -q -A ../infozip-sfx-adjusted.zip
rm ../stub.bin
(cd ../cp437-source && zip -q ../infozip-cp437.zip ./*)

# python3's zipfile: code page 437 names where they fit, else flagged UTF-8; data
# descriptors when writing to a pipe; zip64 records when forced.
python3 - "$out" <<'PY'
import os, sys, zipfile
out = sys.argv[1]
files = []
for root, dirs, names in os.walk('.'):
    dirs.sort()
    for d in dirs:
        files.append(os.path.join(root, d)[2:] + '/')
    for n in sorted(names):
        files.append(os.path.join(root, n)[2:])

def add_all(zf, force_zip64=False):
    for name in files:
        if name.endswith('/'):
            zf.writestr(zipfile.ZipInfo(name), b'')
            continue
        info = zipfile.ZipInfo.from_file(name, name)
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(name, 'rb') as src, zf.open(info, 'w', force_zip64=force_zip64) as dst:
            dst.write(src.read())

with zipfile.ZipFile(os.path.join(out, 'python.zip'), 'w') as zf:
    zf.comment = b'python zipfile comment'
    add_all(zf)

class Unseekable:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open(os.path.join(out, 'python-stream.zip'), 'wb') as raw:
    with zipfile.ZipFile(Unseekable(raw), 'w') as zf:
        add_all(zf)

zipfile.ZIP_FILECOUNT_LIMIT = 0  # forces the zip64 end records
with zipfile.ZipFile(os.path.join(out, 'python-zip64.zip'), 'w', allowZip64=True) as zf:
    add_all(zf, force_zip64=True)

# Names beyond ASCII: python flags them UTF-8.
os.chdir(os.path.join(out, 'unicode-expected'))
files = sorted(os.listdir('.'))
with zipfile.ZipFile(os.path.join(out, 'python-unicode.zip'), 'w') as zf:
    add_all(zf)
PY

# 7-Zip: deflate64, of the general files and of data whose matches reach back further
# than deflate's 32 KiB (a random block repeated 40 and 60 KiB on, in stored and coded
# blocks), over 64 KiB long.
mkdir -p "$out/deflate64-expected"
python3 - "$out/deflate64-expected" <<'PY'
import os, random, sys
rng = random.Random(20261215)
block = bytes(rng.getrandbits(8) for _ in range(50000))
words = [bytes(rng.choice(b'abcdefghijklmnop') for _ in range(rng.randint(2, 9))) for _ in range(3000)]
text = b' '.join(rng.choice(words) for _ in range(60000))
with open(os.path.join(sys.argv[1], 'far-matches.bin'), 'wb') as f:
    f.write(block + bytes(rng.getrandbits(8) for _ in range(10000)) + block + text + block[:30000] + bytes(200000))
with open(os.path.join(sys.argv[1], 'text.txt'), 'wb') as f:
    f.write(text)
PY
(cd "$out/originals" && 7zz a -tzip -mm=Deflate64 -bd -bso0 ../7zip-deflate64.zip .)
(cd "$out/deflate64-expected" && 7zz a -tzip -mm=Deflate64 -mx=9 -bd -bso0 ../7zip-deflate64-far.zip .)

# Shrink and implode, which no tool here writes: our own encoder (differential/own_encoders.py),
# every variant of implode, and data enough to fill shrink's table so it is partly
# cleared. 7-Zip must read the archive back to the same bytes, or the encoder is wrong.
mkdir -p "$out/old-methods-expected"
python3 - "$out" "$encoders_dir" <<'PY'
import os, random, sys
sys.path.insert(0, sys.argv[2])
import own_encoders
out = sys.argv[1]
rng = random.Random(19890101)
words = [bytes(rng.choice(b'abcdefghij') for _ in range(rng.randint(2, 8))) for _ in range(400)]
files = {
    'text.txt': b' '.join(rng.choice(words) for _ in range(8000)),
    'binary.bin': bytes(rng.getrandbits(8) for _ in range(3000)),
    # Past 7935 strings the table is full; the bytes after it are clear points.
    'many-strings.bin': bytes(rng.choice(b'abcdefgh') for _ in range(40000)) +
                        bytes(rng.getrandbits(8) for _ in range(2000)) +
                        bytes(rng.choice(b'abcdefgh') for _ in range(20000)),
    'one.txt': b'x',
    'empty.txt': b'',
}
entries = []
for name, data in sorted(files.items()):
    entries.append(('shrunk-' + name, data, 1, 0, own_encoders.shrink(data)))
    for flags, label in ((0, '4k'), (2, '8k'), (4, '4k-literals'), (6, '8k-literals')):
        entries.append(('imploded-%s-%s' % (label, name), data, 6, flags,
                        own_encoders.implode(data, bool(flags & 2), bool(flags & 4))))
for name, data, *_ in entries:
    with open(os.path.join(out, 'old-methods-expected', name), 'wb') as f:
        f.write(data)
with open(os.path.join(out, 'own-old-methods.zip'), 'wb') as f:
    f.write(own_encoders.zip_archive(entries))
PY
rm -rf "$out/old-methods-7zip"
7zz x -bd -bso0 -o"$out/old-methods-7zip" "$out/own-old-methods.zip"
diff -r "$out/old-methods-7zip" "$out/old-methods-expected"
rm -rf "$out/old-methods-7zip"

# sharutils uuencode: a news message with two attachments among headers, text, a MIME
# part and a signature, in LF, CR LF and CR line ends.
cd "$out"
cp originals/random.bin uu-expected/picture.jpg
cp originals/readme.txt uu-expected/readme.txt
cp originals/all-bytes.bin uu-expected/all-bytes.bin
{
  printf 'Path: news.example.net!not-for-mail\nFrom: poster@example.net\nNewsgroups: alt.binaries.test\n'
  printf 'Subject: two attachments\nMessage-ID: <1@example.net>\n\nHere they come.\n\n'
  uuencode originals/random.bin picture.jpg
  printf '\nAnd the text, with a folder part in its begin line:\n\n'
  uuencode originals/readme.txt 'some/folder/readme.txt'
  printf '\n--boundary\nContent-Type: text/plain\n\n'
  uuencode originals/all-bytes.bin all-bytes.bin
  printf -- '--boundary--\n\n-- \nPoster\n'
} > news-lf.nws
sed 's/$/\r/' news-lf.nws > news-crlf.nws
tr '\n' '\r' < news-lf.nws > news-cr.nws
echo "fixtures ready in $out"
