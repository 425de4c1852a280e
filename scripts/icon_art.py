"""Draws icons from a few shapes and writes them as one .ico with several sizes.

A shape is a signed distance function over the unit square (negative inside, x to the
right, y downwards). Each size is rendered on its own, with 4 x 4 samples per pixel for
smooth edges and a one-pixel outline at every size, so the small sizes stay crisp rather
than being scaled down from the large one. Sizes below 256 are stored as 32-bit bitmaps
with an AND mask; the 256 size as PNG, as Windows Vista and later expect.
"""
import math
import struct
import zlib

SAMPLES = 4


def rounded_rect(left, top, right, bottom, radius):
    cx, cy = (left + right) / 2, (top + bottom) / 2
    hx, hy = (right - left) / 2 - radius, (bottom - top) / 2 - radius

    def sdf(x, y):
        dx, dy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(dx, 0.0), max(dy, 0.0))
        return outside + min(max(dx, dy), 0.0) - radius

    return sdf


def polygon(points):
    """A simple polygon, its corners in order."""
    edges = list(zip(points, points[1:] + points[:1]))

    def sdf(x, y):
        nearest = float("inf")
        inside = False
        for (ax, ay), (bx, by) in edges:
            ex, ey = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey)))
            nearest = min(nearest, math.hypot(x - ax - ex * t, y - ay - ey * t))
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / ey:
                inside = not inside
        return -nearest if inside else nearest

    return sdf


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def intersection(*shapes):
    return lambda x, y: max(s(x, y) for s in shapes)


def vertical_gradient(top_colour, bottom_colour):
    def colour(x, y):
        t = max(0.0, min(1.0, y))
        return tuple(round(a + (b - a) * t) for a, b in zip(top_colour, bottom_colour))

    return colour


def solid(rgb):
    return lambda x, y: rgb


class Layer:
    """A shape filled with a colour (a function of the position) and outlined one pixel wide."""

    def __init__(self, shape, fill, outline=None):
        self.shape = shape
        self.fill = fill if callable(fill) else solid(fill)
        self.outline = outline


def render(layers, size):
    """RGBA rows, top row first."""
    pixel = 1.0 / size
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) * pixel
                    y = (py + (sy + 0.5) / SAMPLES) * pixel
                    r = g = b = a = 0.0
                    for layer in layers:
                        d = layer.shape(x, y)
                        if d >= 0:
                            continue
                        if layer.outline is not None and d > -pixel:
                            rgb = layer.outline
                        else:
                            rgb = layer.fill(x, y)
                        r, g, b, a = rgb[0], rgb[1], rgb[2], 1.0
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(c / acc[3]) for c in acc[:3]) + (round(alpha * 255),))
        rows.append(row)
    return rows


def bitmap_entry(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + colour + mask


def png_entry(rows):
    size = len(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_ico(path, layers, sizes):
    images = []
    for size in sizes:
        rows = render(layers, size)
        images.append((size, png_entry(rows) if size >= 256 else bitmap_entry(rows)))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for size, image in images:
        edge = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    with open(path, "wb") as f:
        f.write(directory + data)
