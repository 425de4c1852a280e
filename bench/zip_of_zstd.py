#!/usr/bin/env python3
"""zip_of_zstd.py FOLDER ZIP

A zip of every file under FOLDER with Zstandard (method 93), which none of the zip
writers here produces: each file's zstd frame, as the zstd tool writes it at its default
level, stored as the entry's data.
"""
import io
import os
import struct
import subprocess
import sys
import zipfile
import zlib


def _set_method(blob, method, datas):
    """Sets method, CRC-32 and size in the local and central header of each entry of the
    zip in blob (bytearray), entry i getting datas[i] as its uncompressed data."""
    with zipfile.ZipFile(io.BytesIO(bytes(blob))) as zf:
        infos, central = zf.infolist(), zf.start_dir
    for info, data in zip(infos, datas):
        for at, method_at, crc_at, size_at in ((info.header_offset, 8, 14, 22), (central, 10, 16, 24)):
            struct.pack_into('<H', blob, at + method_at, method)
            struct.pack_into('<I', blob, at + crc_at, zlib.crc32(data))
            struct.pack_into('<I', blob, at + size_at, len(data))
        central += 46 + sum(struct.unpack_from('<HHH', blob, central + 28))


def main():
    folder, path = sys.argv[1], sys.argv[2]
    entries = []
    with zipfile.ZipFile(path, 'w') as zf:
        for root, dirs, names in os.walk(folder):
            dirs.sort()
            for name in sorted(names):
                full = os.path.join(root, name)
                data = open(full, 'rb').read()
                frame = subprocess.run(['zstd', '-q', '-c', '-T0'], input=data, check=True,
                                       stdout=subprocess.PIPE).stdout
                rel = os.path.relpath(full, folder).replace(os.sep, '/')
                zf.writestr(zipfile.ZipInfo(rel, date_time=(2026, 12, 15, 12, 0, 0)), frame)
                entries.append((data, frame))
    # zipfile wrote them as stored: set method, CRC and size in both headers.
    blob = bytearray(open(path, 'rb').read())
    _set_method(blob, 93, [data for data, _ in entries])
    open(path, 'wb').write(blob)


if __name__ == '__main__':
    main()
