#!/usr/bin/env python3
"""Draws the Go button's glyph strip: a 16 x 16 right-pointing arrow, then its greyed
form, side by side in one 32 x 16 bitmap. Olive (128,128,0) marks transparent pixels."""
import struct

W, H = 32, 16
TRANSPARENT = (128, 128, 0)


def arrow_pixels():
    cells = set()
    for y in range(6, 10):          # shaft
        for x in range(2, 9):
            cells.add((x, y))
    for x in range(8, 15):          # head, narrowing to a point at x = 14
        half = 14 - x
        for y in range(8 - half - 1, 8 + half + 1):
            if 0 <= y < 16:
                cells.add((x, y))
    return cells


def main():
    img = [[TRANSPARENT] * W for _ in range(H)]
    cells = arrow_pixels()
    for (x, y) in cells:
        img[y][x] = (0, 128, 0) if (x + 1, y + 1) in cells else (0, 64, 0)
    # Greyed: a white copy one pixel down and right, the grey shape over it.
    for (x, y) in cells:
        if x + 1 < 16 and y + 1 < 16:
            img[y + 1][16 + x + 1] = (255, 255, 255)
    for (x, y) in cells:
        img[y][16 + x] = (128, 128, 128)
    row = W * 3
    pad = (4 - row % 4) % 4
    data = b"".join(
        b"".join(bytes((b, g, r)) for (r, g, b) in img[y]) + b"\0" * pad for y in range(H - 1, -1, -1)
    )
    header = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 3780, 3780, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
    with open("go_arrow.bmp", "wb") as f:
        f.write(file_header + header + data)


main()
