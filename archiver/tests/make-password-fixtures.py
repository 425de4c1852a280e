"""make-password-fixtures.py OUT_DIR: archives for the password chain's hard cases, made
with 7-Zip (7zz) on the host.

- cut.zip: a.txt and b.txt, both ZipCrypto with the password GoodPw1, the first entry's
  sizes cut to 5 bytes in its local and central headers: too short for the 12-byte
  encryption header. The second must still open with the same password.
- collide-Copy.zip, collide-Deflate.zip: one ZipCrypto entry (secret.txt) with the
  password GoodPw1, stored and deflated. Beside each, a .wrong file holds two wrong
  passwords, one a line, that pass the entry's check byte: found here by search, with
  the cipher written out below from PKWARE's description (APPNOTE 6.1), so the reader's
  own cipher is not the judge of its test.
- Beside every other archive of OUT_DIR, a .nonopening file holds a wrong password that
  passes none of its entries' checks. 7-Zip draws each encryption header afresh, and a
  fixed wrong password would pass one of a few ZipCrypto check bytes in one run of fifty.
"""

import hashlib

import os
import shutil
import struct
import subprocess
import sys

PASSWORD = 'GoodPw1'
LOCAL = b'PK\x03\x04'
CENTRAL = b'PK\x01\x02'


def crc_table():
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        table.append(c)
    return table


TABLE = crc_table()


class ZipCryptoKeys:
    def __init__(self, password):
        self.keys = [0x12345678, 0x23456789, 0x34567890]
        for byte in password:
            self.update(byte)

    @staticmethod
    def crc(crc, byte):
        return (crc >> 8) ^ TABLE[(crc ^ byte) & 0xFF]

    def update(self, byte):
        k0, k1, k2 = self.keys
        k0 = self.crc(k0, byte)
        k1 = ((k1 + (k0 & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        k2 = self.crc(k2, k1 >> 24)
        self.keys = [k0, k1, k2]

    def decrypt(self, data):
        out = bytearray()
        for c in data:
            temp = (self.keys[2] | 2) & 0xFFFF
            p = c ^ (((temp * (temp ^ 1)) >> 8) & 0xFF)
            self.update(p)
            out.append(p)
        return bytes(out)


def seven_zip(archive, method, files, cwd):
    subprocess.run(['7zz', 'a', '-tzip', '-mem=ZipCrypto', '-mm=' + method, '-p' + PASSWORD, archive] + files,
                   cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def first_local_header(data):
    """flags, dos time, crc, and where the entry's data starts."""
    assert data[:4] == LOCAL
    flags, _method, dos_time, _date, crc = struct.unpack_from('<HHHHI', data, 6)
    name_length, extra_length = struct.unpack_from('<HH', data, 26)
    return flags, dos_time, crc, 30 + name_length + extra_length


def check_byte(flags, dos_time, crc):
    # With a data descriptor the writer may not know the CRC before the data: the time's
    # high byte stands in.
    return (dos_time >> 8) if flags & 0x08 else (crc >> 24)


def colliding_passwords(data, count):
    flags, dos_time, crc, start = first_local_header(data)
    header = data[start:start + 12]
    wanted = check_byte(flags, dos_time, crc)
    found = []
    n = 0
    while len(found) < count:
        candidate = 'Wrong%d' % n
        n += 1
        if ZipCryptoKeys(candidate.encode('ascii')).decrypt(header)[11] == wanted:
            found.append(candidate)
    assert ZipCryptoKeys(PASSWORD.encode('ascii')).decrypt(header)[11] == wanted
    return found


def encrypted_entries(data):
    """(flags, dos time, crc, method, local extra field, encrypted bytes) of each encrypted
    entry, from the central directory."""
    end = data.rfind(b'PK\x05\x06')
    count, _size, offset = struct.unpack_from('<HII', data, end + 10)
    entries = []
    for _ in range(count):
        assert data[offset:offset + 4] == CENTRAL
        flags, method, dos_time, _date, crc, packed = struct.unpack_from('<HHHHII', data, offset + 8)
        name_length, extra_length, comment_length = struct.unpack_from('<HHH', data, offset + 28)
        (local,) = struct.unpack_from('<I', data, offset + 42)
        offset += 46 + name_length + extra_length + comment_length
        if not flags & 1:
            continue
        local_name, local_extra = struct.unpack_from('<HH', data, local + 26)
        start = local + 30 + local_name
        entries.append((flags, dos_time, crc, method, data[start:start + local_extra],
                        data[start + local_extra:start + local_extra + packed]))
    return entries


def aes_strength(extra):
    at = 0
    while at + 4 <= len(extra):
        tag, size = struct.unpack_from('<HH', extra, at)
        if tag == 0x9901:
            return extra[at + 8]
        at += 4 + size
    return None


def passes_check(password, entry):
    flags, dos_time, crc, method, extra, encrypted = entry
    if method == 99:
        key = 8 + 8 * aes_strength(extra)
        salt = encrypted[:key // 2]
        derived = hashlib.pbkdf2_hmac('sha1', password, salt, 1000, 2 * key + 2)
        return derived[-2:] == encrypted[key // 2:key // 2 + 2]
    if len(encrypted) < 12:
        return False
    return ZipCryptoKeys(password).decrypt(encrypted[:12])[11] == check_byte(flags, dos_time, crc)


def non_opening_password(data):
    entries = encrypted_entries(data)
    n = 0
    while True:
        candidate = 'wrong%d' % n if n else 'wrong'
        n += 1
        if not any(passes_check(candidate.encode('ascii'), entry) for entry in entries):
            return candidate


def cut_first_entry(data, size):
    """The first entry's compressed and uncompressed sizes set to size in both headers."""
    data = bytearray(data)
    struct.pack_into('<II', data, 18, size, size)
    central = data.find(CENTRAL)
    assert central > 0 and data.find(b'a.txt', central) == central + 46
    struct.pack_into('<II', data, central + 20, size, size)
    return bytes(data)


def main():
    out = sys.argv[1]
    for name in sorted(os.listdir(out)):
        if name.endswith('.zip'):
            with open(os.path.join(out, name), 'rb') as f:
                password = non_opening_password(f.read())
            with open(os.path.join(out, name[:-4] + '.nonopening'), 'w') as f:
                f.write(password + '\n')
    work = os.path.join(out, 'password-work')
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, 'a.txt'), 'wb') as f:
        f.write(b'The first file, whose sizes are cut short.\n' * 20)
    with open(os.path.join(work, 'b.txt'), 'wb') as f:
        f.write(b'The second file opens with the same password.\n' * 20)
    with open(os.path.join(work, 'secret.txt'), 'wb') as f:
        f.write(b''.join(b'Line %d of the secret.\n' % i for i in range(400)))

    seven_zip('cut-whole.zip', 'Deflate', ['a.txt', 'b.txt'], work)
    with open(os.path.join(work, 'cut-whole.zip'), 'rb') as f:
        whole = f.read()
    with open(os.path.join(out, 'cut.zip'), 'wb') as f:
        f.write(cut_first_entry(whole, 5))

    for method in ('Copy', 'Deflate'):
        name = 'collide-%s.zip' % method
        seven_zip(name, method, ['secret.txt'], work)
        with open(os.path.join(work, name), 'rb') as f:
            data = f.read()
        shutil.copy(os.path.join(work, name), os.path.join(out, name))
        with open(os.path.join(out, name[:-4] + '.wrong'), 'w') as f:
            f.write('\n'.join(colliding_passwords(data, 2)) + '\n')

    os.makedirs(os.path.join(out, 'password-expected'), exist_ok=True)
    for name in ('b.txt', 'secret.txt'):
        shutil.copy(os.path.join(work, name), os.path.join(out, 'password-expected', name))
    shutil.rmtree(work)


if __name__ == '__main__':
    main()
