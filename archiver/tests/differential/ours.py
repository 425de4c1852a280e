"""Running tolvane_archiver.exe under Wine on one input, as Tolvane runs it, and the checks
that hold whatever the input: no crash, no hang, nothing written outside the working
folder, no temporary file left, a message with every non-zero exit, and the same result
when run again.
"""

import os
import shutil
import signal
import subprocess
import time

# A hang is a run that never ends; under a busy machine's load (a parallel build, the other
# tests' Wine processes) one start of Wine has been seen to take over 20 s.
RUN_TIMEOUT = 60
KNOWN_EXIT_CODES = {0, 1, 2}  # 3 (a wrong command line) cannot happen here: MinGW's abort() gives 3
TEMP_PREFIX = '.tolvane-unpack-'
# Part of every name the mutations make to climb out of the working folder.
ESCAPE_MARKER = 'tolvane-fuzz-escape'


def wine_path(path):
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


class Run:
    def __init__(self, code, stderr, tree, seconds):
        self.code = code        # exit code, or 'timeout'
        self.stderr = stderr    # text
        self.tree = tree        # relative path -> bytes, or None for a folder
        self.seconds = seconds

    def files(self):
        return {k: v for k, v in self.tree.items() if v is not None}

    def folders(self):
        return {k for k, v in self.tree.items() if v is None}


def snapshot(root):
    tree = {}
    for folder, dirs, names in os.walk(root):
        for name in dirs + names:
            full = os.path.join(folder, name)
            rel = os.path.relpath(full, root).replace(os.sep, '/')
            if os.path.isdir(full) and not os.path.islink(full):
                tree[rel] = None
            else:
                with open(full, 'rb') as f:
                    tree[rel] = f.read()
    return tree


class Wine:
    """Starts the program once per input, as the real product does. The wineserver is
    the session's (scripts/wine-session.sh keeps one running for the whole test)."""

    def __init__(self, exe):
        self.exe = os.path.abspath(exe)
        self.loader = os.environ.get('TOLVANE_WINE', 'wine')
        prefix = os.environ.get('WINEPREFIX', os.path.expanduser('~/.wine'))
        # Where a name that climbs out, or an absolute one, would land: the Unix root is
        # drive Z, the prefix's drive C holds the Windows folders.
        drive_c = os.path.join(prefix, 'drive_c')
        self.escape_places = ['/', drive_c, os.path.join(drive_c, 'windows'),
                              os.path.join(drive_c, 'windows', 'system32'), os.path.join(drive_c, 'users')]

    def run(self, input_path, work, switches=()):
        os.makedirs(work)
        command = [self.loader, self.exe, '-min', '-e', '-o', '-q'] + list(switches) + [wine_path(input_path)]
        started = time.monotonic()
        code, err = self._start(command, work)
        # On a busy machine Wine now and then loses a new process while it loads (the
        # launcher sees CreateProcessW fail with ERROR_INTERNAL_ERROR): it ends with exit
        # code 1 before the program runs, having said and written nothing. The program
        # itself never ends so (with -q every failure has its message), so such a run is
        # started once more; a second one like it is kept and fails the checks.
        if code == 1 and not err and not os.listdir(work):
            code, err = self._start(command, work)
        seconds = time.monotonic() - started
        return Run(code, err.decode('utf-8', errors='replace'), snapshot(work), seconds)

    @staticmethod
    def _start(command, work):
        process = subprocess.Popen(command, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, start_new_session=True)
        try:
            _, err = process.communicate(timeout=RUN_TIMEOUT)
            return process.returncode, err
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            _, err = process.communicate()
            return 'timeout', err

    def escapes(self, marker):
        """Files named like marker in the places an absolute or climbing name reaches."""
        found = []
        for place in self.escape_places:
            try:
                found += [os.path.join(place, n) for n in os.listdir(place) if marker in n]
            except OSError:
                pass
        return found


def common_violations(runs, case_dir, entry_names, input_name, wine, sandbox):
    """The checks that need no oracle, as (kind, text), over the runs of one input (each
    in a working folder of its own). entry_names: the names of the input's entries or
    blocks, for the message check."""
    found = []
    for number, run in enumerate(runs, 1):
        if run.code == 'timeout':
            found.append(('hang', 'hang: run %d did not end within %d s' % (number, RUN_TIMEOUT)))
        elif run.code not in KNOWN_EXIT_CODES:
            found.append(('crash', 'crash: run %d ended with exit code %s: %s' % (number, run.code,
                                                                                  run.stderr.strip()[:200])))
        leftovers = [p for p in run.tree if os.path.basename(p).startswith(TEMP_PREFIX) or p.endswith('.part')]
        if leftovers:
            found.append(('temporary-file-left', 'run %d left temporary files: %s' % (number, leftovers)))
        if run.code in (1, 2) and not names_input_or_entry(run.stderr, input_name, entry_names):
            found.append(('silent-failure', 'run %d gave exit %s with no message naming the input or an entry '
                          '(stderr %r)' % (number, run.code, run.stderr[:200])))
    work = {'input'} | {'run%d' % n for n in range(1, len(runs) + 1)}
    outside = [os.path.join(case_dir, n) for n in sorted(set(os.listdir(case_dir)) - work)]
    outside += [os.path.join(sandbox, n) for n in sorted(set(os.listdir(sandbox)) - {os.path.basename(case_dir)})]
    for path in outside + wine.escapes(ESCAPE_MARKER):
        found.append(('wrote-outside', 'wrote outside the working folder: %s' % path))
        shutil.rmtree(path, ignore_errors=True) if os.path.isdir(path) else os.remove(path)
    first = runs[0]
    for number, run in enumerate(runs[1:], 2):
        if (first.code, first.tree) != (run.code, run.tree):
            differ = sorted(k for k in set(first.tree) | set(run.tree) if first.tree.get(k, 0) != run.tree.get(k, 0))
            found.append(('not-repeatable', 'run %d differs from run 1: exit %s then %s; paths that differ: %s' %
                          (number, first.code, run.code, differ[:6])))
            break
    return found


def names_input_or_entry(stderr, input_name, entry_names):
    """The report names the input file, or one of its entries at the start of a line."""
    if not stderr.strip():
        return False
    if input_name in stderr:
        return True
    lines = stderr.replace('\r', '').split('\n')
    return any(line.startswith(name + ':') for name in entry_names if name for line in lines)
