"""A writer of zip archives in PKWARE's strong encryption (the password form, AES), which
no tool on this machine writes and 7-Zip reads: for the tests' fixtures and the
differential test's seeds. The fixtures are checked with 7zz (make-strong-fixtures.py), so
this writer is not the oracle of anything; the reader it is held against is 7-Zip's.

The format as PKWARE's APPNOTE describes it (the single password symmetric method):

  MasterKey = DeriveKey(SHA1(password))
  per entry: IV and RD (random data), VData (random check bytes)
  FileKey   = DeriveKey(SHA1(IV + RD))
  ErdData   = AES-CBC(MasterKey, IV, RD + padding)
  stored    = AES-CBC(FileKey, IV, VData + CRC32(VData) + compressed data + padding)

where DeriveKey is CryptoAPI's CryptDeriveKey for AES from a SHA-1 hash, and the padding
is PKCS #7. The decryption header before the stored data carries IV, ErdData and the
first VSize bytes (VData and its CRC); the central header carries the 0x0017 field.

Standard library only, with openssl's command line tool for AES-CBC.
"""

import hashlib
import os
import struct
import subprocess
import zlib

AES128, AES192, AES256 = 0x660E, 0x660F, 0x6610
DES3_168, RC2, RC4 = 0x6603, 0x6702, 0x6801
KEY_BITS = {AES128: 128, AES192: 192, AES256: 256, DES3_168: 168, RC2: 128, RC4: 128}
PASSWORD_FLAG, CERTIFICATES_FLAG = 0x0001, 0x0002
BLOCK = 16
STORED, DEFLATED = 0, 8
DOS_TIME, DOS_DATE = 0x6000, 0x5B8F  # 2025-12-15 12:00:00


def derive_key(digest, size):
    halves = []
    for fill in (0x36, 0x5C):
        block = bytearray([fill] * 64)
        for i, byte in enumerate(digest):
            block[i] ^= byte
        halves.append(hashlib.sha1(bytes(block)).digest())
    return b''.join(halves)[:size]


def pad(data):
    count = BLOCK - len(data) % BLOCK
    return data + bytes([count]) * count


def aes_cbc(key, iv, data):
    """AES-CBC encryption of whole blocks by openssl."""
    assert len(data) % BLOCK == 0
    run = subprocess.run(['openssl', 'enc', '-aes-%d-cbc' % (8 * len(key)), '-e', '-nopad', '-K', key.hex(), '-iv',
                          iv.hex()], input=data, capture_output=True, check=True)
    return run.stdout


class Options:
    """How an archive's encrypted entries are written; the defaults are what PKWARE's
    tools write with AES-256. The rest make the forms and faults the tests need."""

    def __init__(self, algorithm=AES256, stored_iv=True, random_size=128, check_size=124, field_flags=PASSWORD_FLAG,
                 header_flags=PASSWORD_FLAG, header_algorithm=None, field=True, spoil_check=False, cut=None):
        self.algorithm = algorithm                # in the field and, unless header_algorithm, the header
        self.header_algorithm = header_algorithm
        self.stored_iv = stored_iv                # False: IVSize 0, the IV made of CRC and size
        self.random_size = random_size            # RD, a whole number of blocks
        self.check_size = check_size              # VData; with its CRC a whole number of blocks
        self.field_flags = field_flags
        self.header_flags = header_flags
        self.field = field                        # False: no 0x0017 field in the central header
        self.spoil_check = spoil_check            # a VCRC32 that does not match VData
        self.cut = cut                            # keep only this many of the entry's stored bytes


def encrypt(data, password, crc, size, options, rng):
    """The entry's stored bytes: decryption header, then the encrypted data."""
    algorithm = options.header_algorithm or options.algorithm
    key_size = {AES128: 16, AES192: 24}.get(algorithm, 32)
    if options.stored_iv:
        iv = rng.randbytes(BLOCK)
        iv_for_key = iv
    else:
        iv_for_key = struct.pack('<IQ', crc, size)
        iv = iv_for_key + bytes(BLOCK - len(iv_for_key))
    master_key = derive_key(hashlib.sha1(password).digest(), key_size)
    random_data = rng.randbytes(options.random_size)
    file_key = derive_key(hashlib.sha1(iv_for_key + random_data).digest(), key_size)
    encrypted_random = aes_cbc(master_key, iv, pad(random_data))
    check = rng.randbytes(options.check_size)
    check_crc = zlib.crc32(check) ^ (0xFFFFFFFF if options.spoil_check else 0)
    check += struct.pack('<I', check_crc)
    # One chain through the check data and the entry's data: the check data is whole blocks.
    assert len(check) % BLOCK == 0
    stream = aes_cbc(file_key, iv, check + pad(data))
    rest = struct.pack('<HHHHH', 3, algorithm, KEY_BITS.get(algorithm, 0), options.header_flags, len(encrypted_random))
    rest += encrypted_random + struct.pack('<IH', 0, len(check)) + stream[:len(check)]
    header = struct.pack('<H', len(iv) if options.stored_iv else 0) + (iv if options.stored_iv else b'')
    header += struct.pack('<I', len(rest)) + rest
    stored = header + stream[len(check):]
    return stored if options.cut is None else stored[:options.cut]


def strong_field(options):
    return struct.pack('<HHHHHH', 0x0017, 8, 2, options.algorithm, KEY_BITS.get(options.algorithm, 0),
                       options.field_flags)


def archive(entries, password, options, rng):
    """A zip archive of entries (name, data, method, encrypted) in strong encryption with
    password (bytes)."""
    local = bytearray()
    central = bytearray()
    for name, data, method, encrypted in entries:
        crc = zlib.crc32(data)
        if method == DEFLATED:
            packer = zlib.compressobj(9, zlib.DEFLATED, -15)
            packed = packer.compress(data) + packer.flush()
        else:
            packed = data
        flags, version, extra = 0, 20 if method == DEFLATED else 10, b''
        if encrypted:
            packed = encrypt(packed, password, crc, len(data), options, rng)
            flags, version = 0x0041, 51
            extra = strong_field(options) if options.field else b''
        encoded = name.encode()
        offset = len(local)
        local += struct.pack('<IHHHHHIIIHH', 0x04034B50, version, flags, method, DOS_TIME, DOS_DATE, crc, len(packed),
                             len(data), len(encoded), 0) + encoded + packed
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, version, version, flags, method, DOS_TIME, DOS_DATE,
                               crc, len(packed), len(data), len(encoded), len(extra), 0, 0, 0, 0x20, offset)
        central += encoded + extra
    end = struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(local), 0)
    return bytes(local + central + end)


def write(path, entries, password, options, rng):
    with open(path, 'wb') as f:
        f.write(archive(entries, password, options, rng))

