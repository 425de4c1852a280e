#!/usr/bin/env python3
"""median_time.py FOLDER NAME [--expect DIR] [--keep DIR --input FILE] -- COMMAND...

Runs COMMAND in a fresh FOLDER once to warm up (not counted), then 5 times (or
TOLVANE_BENCH_RUNS), and prints "NAME WALL USER KERNEL FAILED": the median wall time in
seconds of the runs that succeeded, with that run's CPU times, and how many runs failed.

Every run is checked, the warm-up too: a run fails when it exits with a status other than
0, or, with --expect, when FOLDER then differs from DIR (a file missing, added, or with
other bytes). A failed run is a finding, not a slow run: its status and what it wrote to
standard error go to standard error here, and with --keep the input is copied into DIR
(once per NAME) so it can be tried again.
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import time


def tree(root):
    """The files under root, as paths relative to it."""
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def differences(expected, actual):
    """What differs between the files under expected and those under actual, as text."""
    want, got = tree(expected), tree(actual)
    problems = [f"missing: {p}" for p in sorted(want - got)] + [f"not expected: {p}" for p in sorted(got - want)]
    for path in sorted(want & got):
        if not filecmp.cmp(os.path.join(expected, path), os.path.join(actual, path), shallow=False):
            problems.append(f"differs: {path}")
    return problems


def main():
    if '--' not in sys.argv:
        sys.exit(__doc__)
    split = sys.argv.index('--')
    parser = argparse.ArgumentParser()
    parser.add_argument('folder')
    parser.add_argument('name')
    parser.add_argument('--expect')
    parser.add_argument('--keep')
    parser.add_argument('--input')
    args = parser.parse_args(sys.argv[1:split])
    command = sys.argv[split + 1:]
    count = int(os.environ.get('TOLVANE_BENCH_RUNS', '5'))

    runs, failed, kept = [], 0, False
    for i in range(count + 1):
        shutil.rmtree(args.folder, ignore_errors=True)
        os.makedirs(args.folder)
        with tempfile.TemporaryFile() as errors:
            start = time.monotonic()
            child = subprocess.Popen(command, cwd=args.folder, stdout=subprocess.DEVNULL, stderr=errors)
            _, status, usage = os.wait4(child.pid, 0)
            wall = time.monotonic() - start
            code = os.waitstatus_to_exitcode(status)
            problems = [] if code == 0 or not args.expect else ['(not compared: the run failed)']
            if code == 0 and args.expect:
                problems = differences(args.expect, args.folder)
            if code == 0 and not problems:
                if i > 0:
                    runs.append((wall, usage.ru_utime, usage.ru_stime))
                continue
            failed += 1
            errors.seek(0)
            message = errors.read().decode('utf-8', 'replace').strip()
        print(f"FAILED: {args.name}, run {i} of {count} (0 is the warm-up): exit status {code}", file=sys.stderr)
        for line in (message.splitlines() + problems)[:20]:
            print(f"    {line}", file=sys.stderr)
        if args.keep and args.input and not kept:
            os.makedirs(args.keep, exist_ok=True)
            copy = os.path.join(args.keep, f"{args.name}-{os.path.basename(args.input)}")
            shutil.copyfile(args.input, copy)
            print(f"    the input is kept as {copy}", file=sys.stderr)
            kept = True
    shutil.rmtree(args.folder, ignore_errors=True)
    if not runs:
        print(args.name, "nan nan nan", failed)
        return
    runs.sort()
    wall, user, kernel = runs[len(runs) // 2]
    print(args.name, f"{wall:.3f}", f"{user:.3f}", f"{kernel:.3f}", failed)


if __name__ == "__main__":
    main()
