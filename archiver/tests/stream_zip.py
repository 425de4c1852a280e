"""A zip whose entries hold compressed streams that no zip writer here stores (the zstd and
xz tools' output) under their zip method number: zipfile writes each stream as a stored
entry, then the method, CRC-32 and size are set in the local and central header.

Used by make-codec-fixtures.py, differential/method_seeds.py and bench/zip_of_zstd.py.
"""
import io
import struct
import zipfile
import zlib


def set_method(blob, method, datas):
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


def zip_of_streams(method, entries, date_time):
    """The zip's bytes. entries: (name, uncompressed data, compressed stream) each, in order;
    date_time: every entry's, as zipfile.ZipInfo takes it."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w') as zf:
        for name, _, stream in entries:
            zf.writestr(zipfile.ZipInfo(name, date_time=date_time), stream)
    blob = bytearray(out.getvalue())
    set_method(blob, method, [data for _, data, _ in entries])
    return bytes(blob)
