"""Differential test of tolvane_archiver.exe: mutated zip archives, uuencoded messages,
yEnc posts and MIME mails, each unpacked by the program under Wine and checked against an
oracle (zipfile and unzip for zip, with 7zz and bsdtar for data those two do not read;
binascii for uuencode; our own yEnc reference and Python's email package for yEnc and
MIME; see zip_oracle.py, uu_cases.py and message_cases.py). The zip seeds: zip_seeds.py (stored and
deflated layouts), method_seeds.py (bzip2, LZMA, Zstandard, xz, PPMd) and
own_method_seeds.py (deflate64, shrink, implode).

  differential.py --exe tolvane_archiver.exe --cases DIR --save BUILD_DIR

Time-bounded (DIFFERENTIAL_SECONDS, 60 by default) and seeded (DIFFERENTIAL_SEED; a fixed one by default,
so the test command's run is the same from one run to the next; DIFFERENTIAL_SEED=random for a
fresh one, printed, as for longer runs that look for new failures). First replays every saved case in DIR; then mutates. A case that breaks a
rule is saved in BUILD_DIR (input, and a .json with seed, mutations and what failed) when
it shows a kind of failure no saved case shows yet, with a line saying how to keep it. Prints the count of each outcome and
one line per violation; exits 1 when there was any.
"""

import argparse
import json
import os
import random
import shutil
import sys
import tempfile
import time
import zipfile
from collections import Counter

import checks
import encrypted_seeds
import message_cases
import method_seeds
import ours
import own_method_seeds
import uu_cases
import zip_mutate
import zip_oracle
import zip_seeds

# Of the mutating time, in turn: zip archives, uuencoded messages, yEnc posts, MIME mails.
SHARES = [('zip', 0.6), ('uu', 0.15), ('yenc', 0.15), ('mime', 0.1)]
INPUT_NAMES = {'zip': 'archive.zip', 'uu': 'message.uue', 'yenc': 'post.txt', 'mime': 'mail.eml'}
MAX_NEW_FIXTURES = 10  # per run, so a run that finds a flood saves a handful
ENCRYPTED_SHARE = 0.2  # of the zip cases, those from a password-protected seed


class Case:
    def __init__(self, kind, data, origin, mutations, seed=None, index=None, password=None):
        self.kind = kind            # 'zip', 'uu', 'yenc' or 'mime'
        self.password = password    # given with -s, for a password-protected seed's case
        self.data = data
        self.origin = origin        # the seed archive, or 'message'
        self.mutations = mutations
        self.seed = seed
        self.index = index

    def label(self):
        if self.index is None:
            return self.origin
        return '%s case %d (DIFFERENTIAL_SEED=%s, from %s)' % (self.kind, self.index, self.seed, self.origin)


class Checker:
    def __init__(self, wine, sandbox):
        self.wine = wine
        self.sandbox = sandbox
        self.count = 0
        self.seconds_in_program = 0.0
        self.runs = 0

    @staticmethod
    def repeats(expectation):
        """Every input runs twice. Where entries share a Windows path the result depends on
        the order they are written in, so those run four times."""
        if not hasattr(expectation, 'entries'):
            return 2  # a message's files: one name each (message_cases.py gives no oracle for two)
        keys = [e.key for e in expectation.entries if not e.folder]
        return 4 if len(keys) != len(set(keys)) else 2

    def check(self, case):
        """(outcome, [(readers class, detail)], [(kind, text)]) for one case."""
        self.count += 1
        case_dir = os.path.join(self.sandbox, 'case%d' % self.count)
        os.makedirs(os.path.join(case_dir, 'input'))
        input_name = INPUT_NAMES[case.kind]
        input_path = os.path.join(case_dir, 'input', input_name)
        with open(input_path, 'wb') as f:
            f.write(case.data)
        switches = ['-s' + case.password] if case.password else []
        if case.password:
            expectation = encrypted_seeds.expect(input_path, case.password, os.path.join(case_dir, 'readers'))
        elif case.kind == 'zip':
            expectation = zip_oracle.expect(input_path, os.path.join(case_dir, 'readers'))
        elif case.kind == 'uu':
            expectation = uu_cases.expect(case.data)
        else:
            expectation = message_cases.verdict_of(case.kind, case.data)
        shutil.rmtree(os.path.join(case_dir, 'readers'), ignore_errors=True)
        runs = []
        for number in range(1, self.repeats(expectation) + 1):
            runs.append(self.wine.run(input_path, os.path.join(case_dir, 'run%d' % number), switches))
            self.seconds_in_program += runs[-1].seconds
        self.runs += len(runs)
        first = runs[0]
        names = expectation.names() + [uu_cases.last_component(n) for n in expectation.names()]
        found = ours.common_violations(runs, case_dir, names, input_name, self.wine, self.sandbox)
        if case.kind in ('yenc', 'mime'):
            found += message_cases.judge(first, expectation)
        else:
            found += checks.result_violations(first, expectation)
        if case.password:
            wrong = self.wine.run(input_path, os.path.join(case_dir, 'wrong'), ['-s' + encrypted_seeds.WRONG_PASSWORD])
            self.runs += 1
            found += encrypted_seeds.wrong_password_violations(wrong, input_path)
        if case.kind == 'uu' and not expectation.entries and first.code == 0:
            found.append(('exit0-nothing-to-decode', 'exit 0 for a message without a uuencoded block'))
        shutil.rmtree(case_dir, ignore_errors=True)
        if found:
            outcome = 'violation'
        elif expectation.source is None:
            outcome = 'no-oracle-exit-%s' % first.code
        else:
            outcome = {0: 'ours-ok-equal', 1: 'ours-partial-with-message', 2: 'ours-refused-with-message'}[first.code]
        return outcome, getattr(expectation, 'readers', []), found


def shown(path):
    """A path in the repository as the repository names it."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
    return os.path.relpath(os.path.abspath(path), root)


class Fixtures:
    """The saved failing cases: replayed from the checkout's folder; new ones are written
    to a folder in the build tree, never into the checkout (a developer copies one there
    to keep it)."""

    def __init__(self, folder, save_folder):
        self.folder = folder
        self.save_folder = save_folder
        self.known = {}  # violation kind -> fixture path
        self.saved = 0

    def load(self):
        cases = []
        if not os.path.isdir(self.folder):
            return cases
        for name in sorted(os.listdir(self.folder)):
            if not name.endswith('.json'):
                continue
            with open(os.path.join(self.folder, name)) as f:
                meta = json.load(f)
            input_path = os.path.join(self.folder, meta['input'])
            with open(input_path, 'rb') as f:
                data = f.read()
            for kind in meta['kinds']:
                self.known.setdefault(kind, shown(input_path))
            cases.append(Case(meta['kind'], data, shown(input_path), meta['mutations'], meta['seed'],
                              None, meta.get('password')))
        return cases

    def save(self, case, found):
        """The path of the saved input, or the fixture that already shows these kinds."""
        new_kinds = [k for k, _ in found if k not in self.known]
        if not new_kinds or self.saved >= MAX_NEW_FIXTURES:
            kind = found[0][0]
            return None, self.known.get(kind)
        os.makedirs(self.save_folder, exist_ok=True)
        stem = '%s-%s-%s-%d' % (case.kind, new_kinds[0], case.seed, case.index)
        extension = os.path.splitext(INPUT_NAMES[case.kind])[1]
        with open(os.path.join(self.save_folder, stem + extension), 'wb') as f:
            f.write(case.data)
        meta = {'kind': case.kind, 'input': stem + extension, 'seed': case.seed, 'case': case.index,
                'origin': case.origin, 'mutations': case.mutations, 'kinds': sorted({k for k, _ in found}),
                'violations': [text for _, text in found]}
        if case.password:
            meta['password'] = case.password
        with open(os.path.join(self.save_folder, stem + '.json'), 'w') as f:
            json.dump(meta, f, indent=1, ensure_ascii=True)
            f.write('\n')
        path = os.path.join(self.save_folder, stem + extension)
        for kind, _ in found:
            self.known.setdefault(kind, path)
        self.saved += 1
        print('differential: to keep it as a fixture: cp %s %s %s/' % (path, os.path.join(self.save_folder, stem + '.json'),
                                                               shown(self.folder)), flush=True)
        return path, None


def program_works(wine, scratch):
    """The program starts and unpacks a plain archive: else the setup is wrong, and no
    case could show anything."""
    path = os.path.join(scratch, 'plain.zip')
    with zipfile.ZipFile(path, 'w') as zf:
        zf.writestr('plain.txt', b'plain')
    run = wine.run(path, os.path.join(scratch, 'plain'))
    if run.code != 0 or run.files() != {'plain.txt': b'plain'}:
        print('differential: cannot run %s: exit %s, %s' % (wine.exe, run.code, run.stderr.strip()))
        return False
    return True


def zip_case(seed, index, seeds, encrypted):
    rng = random.Random('%s:zip:%d' % (seed, index))
    if rng.random() < ENCRYPTED_SHARE:
        origin, data, password = rng.choice(encrypted)
    else:
        (origin, data), password = rng.choice(seeds), None
    data, mutations = zip_mutate.mutate(rng, data, rng.choice([1, 1, 1, 2, 3]))
    return Case('zip', data, origin, mutations, seed, index, password)


def uu_case(seed, index):
    rng = random.Random('%s:uu:%d' % (seed, index))
    data, mutations = uu_cases.make_case(rng)
    return Case('uu', data, 'message', mutations, seed, index)


def message_case(kind, seed, index):
    rng = random.Random('%s:%s:%d' % (seed, kind, index))
    data, mutations = message_cases.make_case(rng, kind)
    return Case(kind, data, 'post' if kind == 'yenc' else 'mail', mutations, seed, index)


def kind_at(fraction):
    """The kind of input whose share of the mutating time fraction falls in."""
    for kind, share in SHARES:
        if fraction < share:
            return kind
        fraction -= share
    return SHARES[-1][0]


DEFAULT_SEED = '20261215'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--exe', required=True)
    parser.add_argument('--cases', required=True, help='folder of saved failing cases, replayed first')
    parser.add_argument('--save', required=True, help='folder for new failing cases (in the build tree)')
    args = parser.parse_args()
    seconds = float(os.environ.get('DIFFERENTIAL_SECONDS', '60'))
    seed = os.environ.get('DIFFERENTIAL_SEED') or DEFAULT_SEED
    if seed == 'random':
        seed = str(random.SystemRandom().randrange(10 ** 9))
    print('differential: seed %s (set DIFFERENTIAL_SEED to repeat), %g s (DIFFERENTIAL_SECONDS)' % (seed, seconds), flush=True)
    started = time.monotonic()

    scratch = tempfile.mkdtemp(prefix='tolvane-differential-')
    lines = []
    try:
        sandbox = os.path.join(scratch, 'sandbox')
        os.makedirs(sandbox)
        wine = ours.Wine(args.exe)
        if not program_works(wine, scratch):
            return 2
        checker = Checker(wine, sandbox)
        fixtures = Fixtures(args.cases, args.save)
        outcomes = {'replay': Counter()}
        outcomes.update({kind: Counter() for kind, _ in SHARES})
        readers = Counter()

        for case in fixtures.load():
            outcome, _, found = checker.check(case)
            outcomes['replay'][outcome] += 1
            lines += ['VIOLATION %s (saved case): %s' % (case.origin, text) for _, text in found]

        seeds = zip_seeds.make_seeds(scratch, seed)
        seeds += method_seeds.make_seeds(scratch, seed)
        seeds += own_method_seeds.make_seeds(scratch, seed)
        encrypted = encrypted_seeds.make_seeds(scratch, seed)
        mutate_start = time.monotonic()
        budget = max(0.0, seconds - (mutate_start - started))
        index = {kind: 0 for kind, _ in SHARES}
        while time.monotonic() - mutate_start < budget:
            kind = kind_at((time.monotonic() - mutate_start) / budget if budget else 1)
            if kind == 'zip':
                case = zip_case(seed, index[kind], seeds, encrypted)
            elif kind == 'uu':
                case = uu_case(seed, index[kind])
            else:
                case = message_case(kind, seed, index[kind])
            index[kind] += 1
            outcome, note, found = checker.check(case)
            outcomes[kind][outcome] += 1
            if kind == 'zip':
                readers.update(cls for cls, _ in note)
            if found:
                try:
                    saved, known = fixtures.save(case, found)
                except OSError as error:  # a full or read-only disk: report, do not stop
                    saved, known = None, 'nothing: cannot save (%s)' % error
                where = ('saved as %s' % saved) if saved else ('same kind as %s' % known if known else 'not saved')
                for _, text in found:
                    lines.append('VIOLATION %s [%s]: %s' % (case.label(), where, text))
                print('differential: %s: %d violation(s), %s; mutations: %s' % (case.label(), len(found), where,
                                                                          '; '.join(case.mutations)), flush=True)
        elapsed = time.monotonic() - mutate_start
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    cases = sum(index.values())
    print('differential: %d cases in %.1f s: %.1f cases/s; %d runs of the program, %.2f s each on average' %
          (cases, elapsed, cases / elapsed if elapsed else 0, checker.runs,
           checker.seconds_in_program / max(checker.runs, 1)))
    for kind in outcomes:
        counts = ', '.join('%s %d' % item for item in sorted(outcomes[kind].items())) or 'none'
        print('differential: %s outcomes: %s' % (kind, counts))
    for item in sorted(readers.items()):
        print('differential: zip readers: %s: %d' % item)
    for line in lines:
        print(line)
    print('differential: %d violation(s)' % len(lines))
    return 1 if lines else 0


if __name__ == '__main__':
    sys.exit(main())
