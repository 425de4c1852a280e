#!/usr/bin/env bash
# make-encrypted-fixtures.sh OUT_DIR
# Password-protected archives made by the real tools of this machine, for the tests that
# open them under Wine: 7-Zip (traditional and AES-128/192/256, stored, deflated and
# deflate64-compressed, AE-2), libarchive's bsdtar (AES with AE-1 for larger files;
# traditional with data descriptors, so the check byte comes from the time) and Info-ZIP's
# zip -P. originals/ holds what each must
# unpack to; the passwords are named in the tests.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
rm -rf "$out"
mkdir -p "$out/originals/sub"
export LC_ALL=C.UTF-8
cd "$out/originals"
python3 - <<'PY'
import random
rng = random.Random(20261215)
open('random.bin', 'wb').write(bytes(rng.getrandbits(8) for _ in range(300000)))
open('text.txt', 'wb').write(b''.join(b'Line %d of a text that compresses well.\r\n' % i for i in range(30000)))
open('empty.txt', 'wb').write(b'')
open('tiny.txt', 'wb').write(b'tiny\n')
open('sub/nested.txt', 'wb').write(b'in a folder\n' * 100)
PY
password='Secret pass'
for cipher in ZipCrypto AES128 AES192 AES256; do
  for method in Copy Deflate; do
    7zz a -tzip -mem=$cipher -mm=$method "-p$password" "../7zz-$cipher-$method.zip" . >/dev/null
  done
done
# Another method inside the encryption: the decoders never know their input was encrypted.
7zz a -tzip -mem=AES256 -mm=Deflate64 "-p$password" ../7zz-AES256-Deflate64.zip . >/dev/null
7zz a -tzip -mem=ZipCrypto -mm=Deflate64 "-p$password" ../7zz-ZipCrypto-Deflate64.zip . >/dev/null
# 7-Zip refuses a non-ASCII password for zip; libarchive takes its UTF-8 bytes.
bsdtar -c --format zip --options zip:encryption=aes256 --passphrase 'p€ssw⊕rd ünïcode' -f ../bsdtar-AES256-utf8.zip ./*
bsdtar -c --format zip --options zip:encryption=aes256 --passphrase "$password" -f ../bsdtar-AES256.zip ./*
bsdtar -c --format zip --options zip:encryption=zipcrypt --passphrase "$password" -f ../bsdtar-ZipCrypto.zip ./*
zip -q -r -P "$password" ../infozip-ZipCrypto.zip .
# The password chain's hard cases: an entry cut short before its encryption header ends,
# and wrong passwords that pass the check byte.
python3 "$here/make-password-fixtures.py" ..

# One archive, two passwords and a plain entry: text.txt and random.bin with the first,
# tiny.txt with the second, empty.txt not encrypted.
7zz a -tzip -mem=AES256 -p'first one' ../two-passwords.zip text.txt random.bin >/dev/null
7zz a -tzip -mem=ZipCrypto -p'second one' ../two-passwords.zip tiny.txt >/dev/null
7zz a -tzip ../two-passwords.zip empty.txt >/dev/null

# Eighty small AES entries, the first forty with one password and the rest with another:
# a password is checked ahead on the AES entries after the one it opened. many/ holds
# what it unpacks to.
mkdir -p "$out/many"
cd "$out/many"
python3 - <<'PY'
for n in range(40):
    for letter in 'ab':
        open('%s%02d.txt' % (letter, n), 'wb').write(b'%s %d\n' % (letter.encode(), n) * (n + 1))
PY
7zz a -tzip -mem=AES256 -p'first one' ../many-aes.zip a*.txt >/dev/null
7zz a -tzip -mem=AES256 -p'second one' ../many-aes.zip b*.txt >/dev/null
