"""Encoders for the zip methods no tool here writes: shrink (1) and implode (6), after
PKWARE's APPNOTE. Small and slow; they exist so the tests have such archives, and their
output is checked against 7-Zip's reading (see own_method_seeds.py).
"""

import heapq
import struct
import zlib


class BitWriter:
    """Bits least significant first."""

    def __init__(self):
        self.out = bytearray()
        self.value = 0
        self.count = 0

    def bits(self, value, count):
        self.value |= (value & ((1 << count) - 1)) << self.count
        self.count += count
        while self.count >= 8:
            self.out.append(self.value & 0xFF)
            self.value >>= 8
            self.count -= 8

    def code(self, code, length):
        """A code most significant bit first."""
        for i in range(length - 1, -1, -1):
            self.bits((code >> i) & 1, 1)

    def take(self):
        if self.count:
            self.out.append(self.value & 0xFF)
            self.value = self.count = 0
        return bytes(self.out)


# Shrink: LZW, codes 9 to 13 bits, 256 an escape (then 1: one bit more; 2: partial clear).

def shrink(data):
    w = BitWriter()
    if not data:
        return b''
    size = 9
    table = {bytes([i]): i for i in range(256)}
    parent = {}          # code -> parent code, for codes from 257
    free = list(range(257, 8192))  # kept sorted: the lowest free code is used next
    heapq.heapify(free)

    def emit(code):
        nonlocal size
        while code >= (1 << size):
            w.bits(256, size)
            w.bits(1, size)
            size += 1
        w.bits(code, size)

    def add(string, prefix_code):
        if free:
            code = heapq.heappop(free)
            table[string] = code
            parent[code] = prefix_code

    def partial_clear(previous):
        # Frees every code no other code extends; the code just sent counts as extended.
        extended = {p for p in parent.values()} | {previous}
        for code in [c for c in parent if c not in extended]:
            del parent[code]
            heapq.heappush(free, code)
        for string in [s for s, c in table.items() if c >= 257 and c not in parent]:
            del table[string]

    current = data[:1]
    clear_wanted = False
    for byte in data[1:]:
        extended = current + bytes([byte])
        if extended in table:
            current = extended
            continue
        code = table[current]
        emit(code)
        if clear_wanted and code < 256:
            # Cleared right after a single byte's code: every reader agrees on the table then.
            w.bits(256, size)
            w.bits(2, size)
            partial_clear(code)
            clear_wanted = False
        add(extended, code)
        if not free:
            clear_wanted = True
        current = bytes([byte])
    emit(table[current])
    return w.take()


# Implode: LZ77 over a 4 or 8 KiB window, Shannon-Fano coded lengths and distances (and
# literals, with three trees).

def _code_lengths(frequencies, limit=16):
    """Huffman code lengths for every symbol (each at least 1), none over limit."""
    counts = [f + 1 for f in frequencies]
    while True:
        heap = [(c, i, [i]) for i, c in enumerate(counts)]
        heapq.heapify(heap)
        lengths = [0] * len(counts)
        serial = len(counts)
        while len(heap) > 1:
            c1, _, s1 = heapq.heappop(heap)
            c2, _, s2 = heapq.heappop(heap)
            for s in s1 + s2:
                lengths[s] += 1
            heapq.heappush(heap, (c1 + c2, serial, s1 + s2))
            serial += 1
        if max(lengths) <= limit:
            return lengths
        counts = [(c >> 1) + 1 for c in counts]


def _canonical_codes(lengths):
    """Codes by length, then by symbol, as the decoder (and 7-Zip) build them."""
    codes = [0] * len(lengths)
    code = 0
    for length in range(1, 17):
        for symbol, l in enumerate(lengths):
            if l == length:
                codes[symbol] = code
                code += 1
        code <<= 1
    return codes


def _tree_description(lengths):
    runs = []
    for l in lengths:
        if runs and runs[-1][0] == l and runs[-1][1] < 16:
            runs[-1][1] += 1
        else:
            runs.append([l, 1])
    return bytes([len(runs) - 1] + [((n - 1) << 4) | (l - 1) for l, n in runs])


def implode(data, large_window, literal_tree):
    window = 8192 if large_window else 4096
    low_bits = 7 if large_window else 6
    minimum = 3 if literal_tree else 2
    longest = minimum + 63 + 255
    # Greedy matching through a table of the last positions of each three-byte prefix.
    items = []
    last = {}
    i = 0
    while i < len(data):
        best_length, best_distance = 0, 0
        key = data[i:i + minimum]
        for start in last.get(key, [])[-16:]:
            distance = i - start
            if distance > window:
                continue
            length = 0
            while length < longest and i + length < len(data) and data[start + length] == data[i + length]:
                length += 1
            if length > best_length:
                best_length, best_distance = length, distance
        if best_length >= minimum:
            items.append(('match', best_length, best_distance))
            step = best_length
        else:
            items.append(('literal', data[i]))
            step = 1
        for j in range(i, i + step):
            last.setdefault(data[j:j + minimum], []).append(j)
        i += step
    literal_counts, length_counts, distance_counts = [0] * 256, [0] * 64, [0] * 64
    for item in items:
        if item[0] == 'literal':
            literal_counts[item[1]] += 1
        else:
            length_counts[min(item[1] - minimum, 63)] += 1
            distance_counts[(item[2] - 1) >> low_bits] += 1
    trees = []
    if literal_tree:
        trees.append(_code_lengths(literal_counts))
    trees += [_code_lengths(length_counts), _code_lengths(distance_counts)]
    w = BitWriter()
    for lengths in trees:
        for byte in _tree_description(lengths):
            w.bits(byte, 8)
    coded = [(lengths, _canonical_codes(lengths)) for lengths in trees]

    def symbol(tree, value):
        lengths, codes = tree
        # Shannon-Fano codes are the canonical codes with every bit inverted.
        w.code(~codes[value], lengths[value])

    literal_code = coded[0] if literal_tree else None
    length_code, distance_code = coded[-2], coded[-1]
    for item in items:
        if item[0] == 'literal':
            w.bits(1, 1)
            if literal_tree:
                symbol(literal_code, item[1])
            else:
                w.bits(item[1], 8)
        else:
            _, length, distance = item
            w.bits(0, 1)
            w.bits(distance - 1, low_bits)
            symbol(distance_code, (distance - 1) >> low_bits)
            extra = length - minimum
            symbol(length_code, min(extra, 63))
            if extra >= 63:
                w.bits(extra - 63, 8)
    return w.take()


def zip_archive(entries):
    """A zip of (name, data, method, flags, compressed) entries."""
    body = bytearray()
    directory = bytearray()
    for name, data, method, flags, compressed in entries:
        raw = name.encode('ascii')
        crc = zlib.crc32(data)
        offset = len(body)
        version = 10 if method == 1 else 10 if method == 6 else 20
        body += struct.pack('<IHHHHHIIIHH', 0x04034b50, version, flags, method, 0x6000, 0x5A21, crc,
                            len(compressed), len(data), len(raw), 0) + raw + compressed
        directory += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, version, flags, method, 0x6000, 0x5A21,
                                 crc, len(compressed), len(data), len(raw), 0, 0, 0, 0, 0, offset) + raw
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(entries), len(entries), len(directory), len(body), 0)
    return bytes(body + directory + end)
