"""What an input must unpack to on Windows (an Expectation, made by an oracle), and the
comparison of what the program wrote with it:
- exit 0: every file and folder the input holds, each file with the data of the last
  good entry (or block) on its Windows path, and nothing else; no damaged entry;
- exit 1 or 2: whatever was written is still right: the data of a good entry on that
  path, and the last one's unless the report names an entry on that path.
"""

import re


def windows_key(name):
    """The case-folded Windows path of a name, '/'-joined; '' when nothing is left.
    "/" and "\\" both separate folders; empty and "." parts are dropped."""
    parts = [p for p in re.split(r'[\\/]', name) if p not in ('', '.')]
    return '/'.join(parts).lower()


def parent_keys(key):
    parts = key.split('/')
    return {'/'.join(parts[:i]) for i in range(1, len(parts))}


class Entry:
    """One zip entry or one uuencoded block, as the oracle sees it."""

    def __init__(self, name, key, folder):
        self.name = name        # as the input gives it (what the report shows)
        self.key = key          # its Windows path
        self.folder = folder
        self.content = None     # the good data, when there is some
        self.problem = None     # why there is none


class Expectation:
    def __init__(self, source, entries, readers):
        self.source = source        # which oracle decided; None when none could
        self.entries = entries      # in input order
        self.readers = readers      # how the oracle's readers compared: [(class, detail)]
        self.files = {}             # key -> data of the last good entry on that path
        self.candidates = {}        # key -> data of every good entry on that path
        self.dirs = set()
        for entry in entries:
            if entry.folder:
                self.dirs.add(entry.key)
                self.dirs |= parent_keys(entry.key)
            elif entry.content is not None:
                self.files[entry.key] = entry.content
                self.candidates.setdefault(entry.key, []).append(entry.content)
                self.dirs |= parent_keys(entry.key)
        self.dirs.discard('')

    def damaged(self):
        return [e for e in self.entries if not e.folder and e.content is None]

    def names(self):
        return [e.name for e in self.entries]


def _describe(expectation, key, data):
    """Which entries on key hold data: 'entry #3 'a.txt'' or 'no entry'."""
    holders = ['#%d %r' % (i + 1, e.name) for i, e in enumerate(expectation.entries)
               if e.key == key and e.content == data]
    return ', '.join(holders) if holders else 'no entry'


def _reported(stderr, names):
    lines = stderr.replace('\r', '').split('\n')
    return any(line.startswith(name + ':') for name in names for line in lines)


def result_violations(run, expectation):
    """(kind, text) for each way the run's files contradict the expectation."""
    if expectation.source is None or run.code not in (0, 1, 2):
        return []
    found = []
    ours = {}
    for path, data in run.files().items():
        key = windows_key(path)
        if key in ours:
            found.append(('two-files-one-path', 'two files on one Windows path: %s' % path))
        ours[key] = data
    if run.code == 0:
        for entry in expectation.damaged():
            found.append(('exit0-despite-damage', 'exit 0 although %r is damaged (%s)' % (entry.name, entry.problem)))
        for key, data in sorted(expectation.files.items()):
            if key not in ours:
                found.append(('exit0-file-missing', 'exit 0 but %s was not written (from %s)' %
                              (key, _describe(expectation, key, data))))
            elif ours[key] != data:
                found.append(('exit0-wrong-data', 'exit 0 but %s holds the data of %s, not of %s (the last on '
                              'that path)' % (key, _describe(expectation, key, ours[key]),
                                              _describe(expectation, key, data))))
        for key in sorted(set(ours) - set(expectation.files)):
            found.append(('exit0-extra-file', 'exit 0 but %s was written, which the input does not hold' % key))
        folders = {windows_key(p) for p in run.folders()}
        if folders != expectation.dirs:
            found.append(('exit0-folders-differ', 'exit 0 but folders differ: missing %s, extra %s' %
                          (sorted(expectation.dirs - folders)[:5], sorted(folders - expectation.dirs)[:5])))
        return found
    for key, data in sorted(ours.items()):
        on_path = [e.name for e in expectation.entries if e.key == key]
        if data not in expectation.candidates.get(key, []):
            found.append(('partial-wrong-data', 'exit %s and %s holds data no good entry has' % (run.code, key)))
        elif data != expectation.files[key] and not _reported(run.stderr, on_path):
            found.append(('partial-earlier-entry', 'exit %s and %s holds the data of %s, not of %s, and no entry '
                          'on that path is reported' % (run.code, key, _describe(expectation, key, data),
                                                        _describe(expectation, key, expectation.files[key]))))
    return found
