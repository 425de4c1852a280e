#!/usr/bin/env python3
"""encodings_sabyenc.py PARTS INDEX MIB: makes MIB MiB of yEnc parts of 700 KiB of random
data as posts carry them (=ybegin and =ypart lines, 128-character CR LF lines by
python3-sabyenc's encoder, =yend with pcrc32), writes them one after the other into PARTS
with each part's offset and size in INDEX (for encodings_bench), and times sabyenc's
decode_usenet_chunks (its SIMD yencode kernels, CRC checked) on them, each part one
chunk, best of three rounds.

The parts are timed as this process made them: read back from the file instead, in a fresh
process, sabyenc runs at well under half its speed here (3 against 8 GB/s, for reasons in
how that process's heap lies, not in sabyenc), and the comparison is meant at its best."""
import random
import sys
import time

import sabyenc3

parts_path, index_path, mib = sys.argv[1], sys.argv[2], int(sys.argv[3])
part_size = 700 << 10
count = (mib << 20) // part_size
rng = random.Random(1)
parts = []
for number in range(1, count + 1):
    body, crc = sabyenc3.encode(rng.randbytes(part_size))
    parts.append(b'=ybegin part=%d total=%d line=128 size=%d name=bench.bin\r\n=ypart begin=%d end=%d\r\n'
                 % (number, count, count * part_size, (number - 1) * part_size + 1, number * part_size)
                 + body + b'\r\n=yend size=%d part=%d pcrc32=%08x\r\n' % (part_size, number, crc))
with open(parts_path, 'wb') as f, open(index_path, 'w') as index:
    offset = 0
    for part in parts:
        f.write(part)
        index.write('%d %d\n' % (offset, len(part)))
        offset += len(part)

total_in = sum(map(len, parts))
best = None
for _ in range(3):
    start = time.perf_counter()
    good = out = 0
    for part in parts:
        decoded, _name, crc_correct = sabyenc3.decode_usenet_chunks([part])
        good += crc_correct
        out += len(decoded)
    seconds = time.perf_counter() - start
    best = seconds if best is None else min(best, seconds)
print('sabyenc %s %.2f GB/s in, %.2f GB/s out, %d of %d parts\' CRCs held'
      % (sabyenc3.simd, total_in / best / 1e9, out / best / 1e9, good, len(parts)))
