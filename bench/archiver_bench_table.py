#!/usr/bin/env python3
"""archiver_bench_table.py TIMES SCRATCH

Prints the archiver benchmark's figures from TIMES (lines of median_time.py) as a table:
per case, our median wall time with its CPU time (user + kernel), 7-Zip for Windows's under
the same Wine, the ratio of wall times and of CPU times (ours over 7-Zip's; at most 1.0 is
the aim for both), the wall times of ours and 7-Zip held to one processor with their ratio,
and Linux's 7zz with its ratio; then the anchors of the deflate and uu cases. A case with a
failed run says so.
"""
import os
import sys

CASES = [('Copy', 'stored'), ('Deflate', 'deflate'), ('Deflate64', 'deflate64'), ('BZip2', 'bzip2'),
         ('LZMA', 'LZMA'), ('PPMd', 'PPMd'), ('xz', 'xz'), ('zstd', 'Zstandard'), ('aes', 'AES-256 + deflate'),
         ('zipcrypto', 'ZipCrypto + deflate'), ('ppmd-stored', 'PPMd text, random stored')]


def read(path):
    times = {}
    for line in open(path):
        name, wall, user, kernel, failed = line.split()
        times[name] = (float(wall), float(user) + float(kernel), int(failed))
    return times


def cell(figure):
    wall, cpu, failed = figure
    text = 'no run passed' if wall != wall else f'{wall:.2f} s (cpu {cpu:.2f})'
    return text + (f', {failed} FAILED' if failed else '')


def ratio(ours, theirs, at=0):
    """Ours over theirs, of the wall times (at 0) or the CPU times (at 1)."""
    if ours[at] != ours[at] or theirs[at] != theirs[at] or theirs[at] == 0:
        return '-'
    return f'{ours[at] / theirs[at]:.2f}'


def wall(figure):
    text = 'no run passed' if figure[0] != figure[0] else f'{figure[0]:.2f} s'
    return text + (f', {figure[2]} FAILED' if figure[2] else '')


def files_in(folder):
    return sum(len(names) for _, _, names in os.walk(folder))


def main():
    times, scratch = read(sys.argv[1]), sys.argv[2]
    rows = []
    for group, label in (('methods', '{} ({} files)'), ('large', '{}, {} large files')):
        for case, name in CASES:
            tag = f'{group}-{case}'
            if f'ours_{tag}' not in times:
                continue
            ours, peer, native = times[f'ours_{tag}'], times[f'7zwin_{tag}'], times[f'7zz_{tag}']
            ours1, peer1 = times[f'ours1_{tag}'], times[f'7zwin1_{tag}']
            rows.append((label.format(name, files_in(os.path.join(scratch, group))), cell(ours), cell(peer),
                         ratio(ours, peer), ratio(ours, peer, 1), wall(ours1), wall(peer1), ratio(ours1, peer1),
                         cell(native), ratio(ours, native)))
    if rows:
        print('| case (files) | ours | 7-Zip for Windows | ratio | CPU ratio | one core: ours | one core: 7-Zip | ratio '
              '| 7zz (Linux) | ratio |')
        print('|---|---|---|---|---|---|---|---|---|---|')
        for row in rows:
            print('| ' + ' | '.join(row) + ' |')
    anchors = [('mixed zip', 'mixed', 'unzip'), ('third-random zip', 'third', 'unzip'), ('uu', 'uu', 'uudecode')]
    for label, tag, tool in anchors:
        if f'ours_{tag}' in times:
            ours, theirs = times[f'ours_{tag}'], times[f'{tool}_{tag}']
            print(f'{label}: ours {cell(ours)}, {tool} {cell(theirs)}, ratio {ratio(ours, theirs)}')
    if any(figure[2] for figure in times.values()):
        print('Some runs FAILED: see their messages above.')
        sys.exit(1)


if __name__ == '__main__':
    main()
