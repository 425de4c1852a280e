#!/usr/bin/env python3
"""Makes the sample source folder: zip archives and saved news messages with uuencoded
pictures, plus a file holding neither. The pictures are small PNGs drawn here. Run it
again to remake source/ exactly (fixed contents and timestamps)."""
import binascii
import os
import struct
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "source")


def png(width, height, pixel):
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def sunset(x, y):
    return (255 - y * 3, 120 + x, 60 + y * 2)


def checker(x, y):
    return (30, 90, 200) if (x // 8 + y // 8) % 2 else (240, 240, 240)


def waves(x, y):
    return (0, (x * 7 + y * 3) % 256, 180)


def uuencode(name, data, mode="644"):
    lines = [f"begin {mode} {name}"]
    for i in range(0, len(data), 45):
        lines.append(binascii.b2a_uu(data[i:i + 45], backtick=True).decode("ascii").rstrip("\n"))
    lines += ["`", "end"]
    return lines


def news(subject, body_before, attachments, body_after, newline):
    lines = [
        "Path: news.example.org!not-for-mail",
        "From: Ann Example <ann@example.org>",
        "Newsgroups: alt.binaries.pictures.misc",
        f"Subject: {subject}",
        "Date: Sun, 12 Jan 1997 10:15:00 GMT",
        "Lines: 120",
        "",
        *body_before,
        "",
    ]
    for name, data in attachments:
        lines += uuencode(name, data) + [""]
    lines += body_after
    return (newline.join(lines) + newline).encode("ascii")


def write_zip(path, members):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in members:
            info = zipfile.ZipInfo(name, date_time=(1997, 1, 12, 10, 15, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)


def main():
    os.makedirs(OUT, exist_ok=True)
    write_zip(os.path.join(OUT, "holiday-photos.zip"), [
        ("sunset.png", png(64, 48, sunset)),
        ("beach-notes.txt", b"Day one: sun. Day two: more sun.\r\n"),
    ])
    write_zip(os.path.join(OUT, "PATTERNS.ZIP"), [("checker.png", png(32, 32, checker))])
    with open(os.path.join(OUT, "pictures-0042.nws"), "wb") as f:
        f.write(news("Waves [1/1] - waves.png", ["A picture of the sea, as promised."],
                     [("waves.png", png(40, 30, waves))], ["-- ", "Ann"], "\r\n"))
    with open(os.path.join(OUT, "two-pictures.nws"), "wb") as f:
        f.write(news("Two small ones", ["Here are two, in one message."],
                     [("dots.png", png(16, 16, checker)), ("glow.png", png(24, 12, sunset))], ["Enjoy."], "\r\n"))
    with open(os.path.join(OUT, "readme.txt"), "wb") as f:
        f.write(b"This folder holds zip archives and saved news messages for Tolvane to unpack.\r\n"
                b"This file holds no attachment, so Tolvane leaves it alone.\r\n")


main()
