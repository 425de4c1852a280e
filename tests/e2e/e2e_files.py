#!/usr/bin/env python3
"""Fixture and checks for the end-to-end test.

  e2e_files.py names                                prints the names of all inputs
  e2e_files.py make SOURCE ORIGINALS [INPUT...]     writes the inputs and what each should give
  e2e_files.py verify flat|unique SOURCE ORIGINALS TARGET [INPUT...]
  e2e_files.py report RUNS SOURCE INPUT...          checks the report window's rows, as the
                                                    window driver prints them, on standard input

INPUT names some of the inputs (all of INPUTS when none is named; those of EXTRA and
DAMAGED only when named); the files to leave alone are always written. A damaged input
gives nothing; after RUNS runs over the same damaged inputs, `report` expects the report
window to hold RUNS rows for each, each with its reason, and no other row. A uuencoded
input reaches the archiver as a temporary copy (EXT....uue): its row names the message,
with the copy's name beside it, and its subject and attachment names.

Inputs: zip archives whose names end in zip in several letter cases, saved news messages
with uuencoded attachments (CR LF and LF line ends, two attachments in one), and files that
must be left alone (plain text; a zip whose name ends in another extension). ORIGINALS holds,
per input, a folder named after it with the files it should give."""
import binascii
import filecmp
import json
import os
import random
import sys
import zipfile


def blob(seed, size):
    rnd = random.Random(seed)
    return bytes(rnd.getrandbits(8) for _ in range(size))


def uuencode(name, data):
    lines = [f"begin 644 {name}"]
    for i in range(0, len(data), 45):
        lines.append(binascii.b2a_uu(data[i:i + 45], backtick=True).decode("ascii").rstrip("\n"))
    return lines + ["`", "end"]


def news(attachments, newline):
    lines = ["From: tester@example.org", "Newsgroups: alt.binaries.test", "Subject: files", "", "Hello,", ""]
    for name, data in attachments:
        lines += uuencode(name, data) + [""]
    lines += ["-- ", "tester"]
    return (newline.join(lines) + newline).encode("ascii")


INPUTS = {
    # name: (kind, {member: data})
    "alpha.zip": ("zip", {"photo.jpg": blob(1, 30000), "readme.txt": b"alpha\r\n" * 50}),
    "BRAVO.ZIP": ("zip", {"data.bin": blob(2, 70000)}),
    "Charlie.Zip": ("zip", {"notes.TXT": b"charlie " * 1000, "empty.dat": b""}),
    "message-crlf.nws": ("news-crlf", {"picture.gif": blob(3, 5000), "second.png": blob(4, 777)}),
    "message-lf.nws": ("news-lf", {"sound.wav": blob(5, 4000)}),
}
# More good inputs, for a run of a dozen.
EXTRA = {
    "delta.zip": ("zip", {"d1.bin": blob(6, 9000), "d2.txt": b"delta\r\n" * 30}),
    "Echo.zip": ("zip", {"e.bin": blob(7, 12000)}),
    "foxtrot.nws": ("news-crlf", {"fox.jpg": blob(8, 6000)}),
    "golf.zip": ("zip", {"g.txt": b"golf " * 400}),
}


def truncated_zip():
    import io
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("lost.bin", blob(9, 20000))
        z.writestr("lost.txt", b"lost " * 1000)
    data = out.getvalue()
    return data[:len(data) // 2]


def cut_short_news():
    lines = ["From: tester@example.org", "Subject: Holiday pictures [1/1]", "", "begin 644 beach.gif"]
    data = blob(10, 4500)
    lines += uuencode("beach.gif", data)[1:40]  # begin line left out above; no end line
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


# name: (bytes, what the report says of it)
DAMAGED = {
    "truncated.zip": (truncated_zip, "this is not a zip archive, or its end is missing"),
    "not-a-zip.zip": (lambda: b"This was never a zip archive.\r\n" * 40,
                      "neither a zip archive nor a message holding attachments"),
    "cut-short.nws": (cut_short_news, "beach.gif: the uuencoded data is cut short"),
}
CUT_SHORT_LABEL = "Subject: Holiday pictures [1/1]; attachments: beach.gif"

LEFT_ALONE = {
    "plain.txt": b"Nothing encoded here.\r\nbegin the day\r\n",
    "archive.zip.bak": None,  # a real zip under another extension: scanned, holds no begin line
}


def chosen(names):
    good = {**INPUTS, **EXTRA}
    unknown = [n for n in names if n not in good and n not in DAMAGED]
    if unknown:
        sys.exit(f"e2e_files.py: no input named {unknown}")
    return {n: good[n] for n in (names or INPUTS) if n in good}


def damaged(names):
    return {n: DAMAGED[n] for n in names if n in DAMAGED}


def make(source, originals, inputs, broken):
    os.makedirs(source, exist_ok=True)
    for name, (content, _) in broken.items():
        with open(os.path.join(source, name), "wb") as f:
            f.write(content())
    for name, (kind, members) in inputs.items():
        path = os.path.join(source, name)
        if kind == "zip":
            with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
                for member, data in members.items():
                    z.writestr(member, data)
        else:
            with open(path, "wb") as f:
                f.write(news(list(members.items()), "\r\n" if kind == "news-crlf" else "\n"))
        folder = os.path.join(originals, name)
        os.makedirs(folder, exist_ok=True)
        for member, data in members.items():
            with open(os.path.join(folder, member), "wb") as f:
                f.write(data)
    with open(os.path.join(source, "plain.txt"), "wb") as f:
        f.write(LEFT_ALONE["plain.txt"])
    with zipfile.ZipFile(os.path.join(source, "archive.zip.bak"), "w") as z:
        z.writestr("must-not-appear.txt", b"x")


def same(a, b):
    return filecmp.cmp(a, b, shallow=False)


def verify(mode, source, originals, target, inputs):
    problems = []
    expected_total = sum(len(members) for _, members in inputs.values())
    got = []
    for root, _, files in os.walk(target):
        got += [os.path.join(root, f) for f in files]
    if len(got) != expected_total:
        problems.append(f"target holds {len(got)} files, expected {expected_total}: {sorted(got)}")
    if mode == "flat":
        for name, (_, members) in inputs.items():
            for member in members:
                out = os.path.join(target, member)
                if not os.path.exists(out) or not same(out, os.path.join(originals, name, member)):
                    problems.append(f"{name}: {member} missing or different")
    else:
        subfolders = sorted(d for d in os.listdir(target) if os.path.isdir(os.path.join(target, d)))
        for name, (kind, members) in inputs.items():
            if kind == "zip":
                candidates = [os.path.splitext(name)[0]]
            else:  # a uuencoded input is unpacked from its temporary copy, named EXT...
                candidates = [d for d in subfolders if d.startswith("EXT") and
                              sorted(os.listdir(os.path.join(target, d))) == sorted(members)]
            if len(candidates) != 1 or not os.path.isdir(os.path.join(target, candidates[0])):
                problems.append(f"{name}: no single subfolder of its own (found {candidates})")
                continue
            for member in members:
                out = os.path.join(target, candidates[0], member)
                if not os.path.exists(out) or not same(out, os.path.join(originals, name, member)):
                    problems.append(f"{name}: {candidates[0]}/{member} missing or different")
    for p in problems:
        print("e2e: " + p)
    return 1 if problems else 0


def report_rows(lines):
    """[(input, [further lines])] from the driver's report_row= and report_line= lines."""
    rows = []
    for line in lines:
        key, _, value = line.rstrip("\r\n").partition("=")
        if key == "report_row":
            rows.append((value.split("  ", 1)[1], []))
        elif key == "report_line" and rows:
            rows[-1][1].append(value.strip())
    return rows


def check_report(runs, source, names, lines):
    problems = []
    rows = report_rows(lines)
    expected = damaged(names)
    if len(rows) != runs * len(expected):
        problems.append(f"the report window has {len(rows)} rows, expected {runs * len(expected)}: {rows}")
    for name, (_, reason) in expected.items():
        if name == "cut-short.nws":
            mine = [r for r in rows if CUT_SHORT_LABEL in r[1]]
            shown = source + "\\" + name + " (temporary copy EXT"
            bad = [r for r in mine if not (r[0].startswith(shown) and r[0].upper().endswith(".UUE)"))]
            if bad:
                problems.append(f"{name}: a row that does not name the message and its temporary copy: {bad}")
        else:
            mine = [r for r in rows if r[0] == source + "\\" + name]
        if len(mine) != runs:
            problems.append(f"{name}: {len(mine)} rows, expected {runs}")
        for row in mine:
            if not any(reason in line for line in row[1]):
                problems.append(f"{name}: the reason '{reason}' is missing from {row}")
    for p in problems:
        print("e2e: " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    if sys.argv[1] == "names":
        print("\n".join(INPUTS))
    elif sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3], chosen(sys.argv[4:]), damaged(sys.argv[4:]))
    elif sys.argv[1] == "report":
        sys.exit(check_report(int(sys.argv[2]), sys.argv[3], sys.argv[4:], sys.stdin.readlines()))
    else:
        sys.exit(verify(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], chosen(sys.argv[6:])))
