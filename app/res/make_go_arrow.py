#!/usr/bin/env python3
"""Draws the Go button's glyph strips: a right-pointing arrow, then its greyed form, side by
side in one bitmap two glyphs wide, in each size the button asks for at 100 % to 300 %:
go_arrow.bmp (16 x 16), go_arrow_20.bmp (20 x 20) and so on. Each size is drawn on its own
pixel grid, not scaled from another, so its edges stay sharp. Olive (128,128,0) marks
transparent pixels."""
import math
import struct

SIZES = (16, 20, 24, 28, 32, 36, 40, 48)
TRANSPARENT = (128, 128, 0)


def at(value, scale):
    """A coordinate of the 16-pixel design at this scale, halves rounded up."""
    return math.floor(value * scale + 0.5)


def arrow_pixels(size):
    """The 16-pixel design: a shaft over rows 6 to 9 from column 2 to 8, and a head from
    column 8 to its point at column 14, column x covering rows x - 7 to 22 - x."""
    s = size / 16
    cells = set()
    for y in range(at(6, s), at(10, s)):  # shaft
        for x in range(at(2, s), at(9, s)):
            cells.add((x, y))
    for x in range(at(8, s), at(15, s)):  # head, narrowing to its point
        for y in range(max(0, x - at(7, s)), min(size, at(23, s) - x)):
            cells.add((x, y))
    return cells


def strip(size):
    """The picture and its greyed form, rows top first. The shading and the greyed form's
    white copy are one pixel wide at 16 and grow with the size."""
    edge = max(1, at(1, size / 16))
    img = [[TRANSPARENT] * (2 * size) for _ in range(size)]
    cells = arrow_pixels(size)
    for (x, y) in cells:
        lit = all((x + k, y + k) in cells for k in range(1, edge + 1))
        img[y][x] = (0, 128, 0) if lit else (0, 64, 0)
    # Greyed: a white copy down and right, the grey shape over it.
    for (x, y) in cells:
        for k in range(1, edge + 1):
            if x + k < size and y + k < size:
                img[y + k][size + x + k] = (255, 255, 255)
    for (x, y) in cells:
        img[y][size + x] = (128, 128, 128)
    return img


def write_bmp(path, img):
    height, width = len(img), len(img[0])
    row = width * 3
    pad = (4 - row % 4) % 4
    data = b"".join(
        b"".join(bytes((b, g, r)) for (r, g, b) in img[y]) + b"\0" * pad for y in range(height - 1, -1, -1)
    )
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 3780, 3780, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
    with open(path, "wb") as f:
        f.write(file_header + header + data)


def main():
    for size in SIZES:
        write_bmp("go_arrow.bmp" if size == 16 else f"go_arrow_{size}.bmp", strip(size))


main()
