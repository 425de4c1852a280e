#!/usr/bin/env python3
"""median_time.py FOLDER [--expect DIR] [--keep DIR --input FILE] -- NAME COMMAND... [;; NAME COMMAND...]...

Runs each COMMAND (several are separated by a lone ";;") in a fresh FOLDER once to warm up
(not counted), then 5 times (or TOLVANE_BENCH_RUNS), the commands in turn, so that a
machine whose load changes shares it out alike; and prints "NAME WALL USER KERNEL FAILED"
for each: the median wall time in seconds of the runs that succeeded, with that run's CPU
times, and how many runs failed.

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


def commands_of(words):
    """The (name, command) pairs of the words after "--"."""
    groups, current = [], []
    for word in words + [';;']:
        if word != ';;':
            current.append(word)
            continue
        if len(current) < 2:
            sys.exit(__doc__)
        groups.append((current[0], current[1:]))
        current = []
    return groups


class Timed:
    """One command's runs: the ones that passed, and how many failed."""

    def __init__(self, name, command):
        self.name, self.command = name, command
        self.runs, self.failed, self.kept = [], 0, False

    def run(self, args, counted, label):
        shutil.rmtree(args.folder, ignore_errors=True)
        os.makedirs(args.folder)
        with tempfile.TemporaryFile() as errors:
            start = time.monotonic()
            child = subprocess.Popen(self.command, cwd=args.folder, stdout=subprocess.DEVNULL, stderr=errors)
            _, status, usage = os.wait4(child.pid, 0)
            wall = time.monotonic() - start
            code = os.waitstatus_to_exitcode(status)
            problems = [] if code == 0 or not args.expect else ['(not compared: the run failed)']
            if code == 0 and args.expect:
                problems = differences(args.expect, args.folder)
            if code == 0 and not problems:
                if counted:
                    self.runs.append((wall, usage.ru_utime, usage.ru_stime))
                return
            self.failed += 1
            errors.seek(0)
            message = errors.read().decode('utf-8', 'replace').strip()
        print(f"FAILED: {self.name}, run {label}: exit status {code}", file=sys.stderr)
        for line in (message.splitlines() + problems)[:20]:
            print(f"    {line}", file=sys.stderr)
        if args.keep and args.input and not self.kept:
            os.makedirs(args.keep, exist_ok=True)
            copy = os.path.join(args.keep, f"{self.name}-{os.path.basename(args.input)}")
            shutil.copyfile(args.input, copy)
            print(f"    the input is kept as {copy}", file=sys.stderr)
            self.kept = True

    def line(self):
        if not self.runs:
            return f"{self.name} nan nan nan {self.failed}"
        wall, user, kernel = sorted(self.runs)[len(self.runs) // 2]
        return f"{self.name} {wall:.3f} {user:.3f} {kernel:.3f} {self.failed}"


def main():
    if '--' not in sys.argv:
        sys.exit(__doc__)
    split = sys.argv.index('--')
    parser = argparse.ArgumentParser()
    parser.add_argument('folder')
    parser.add_argument('--expect')
    parser.add_argument('--keep')
    parser.add_argument('--input')
    args = parser.parse_args(sys.argv[1:split])
    timed = [Timed(name, command) for name, command in commands_of(sys.argv[split + 1:])]
    count = int(os.environ.get('TOLVANE_BENCH_RUNS', '5'))
    for i in range(count + 1):
        for one in timed:
            one.run(args, i > 0, f"{i} of {count} (0 is the warm-up)")
    shutil.rmtree(args.folder, ignore_errors=True)
    for one in timed:
        print(one.line())


if __name__ == "__main__":
    main()
