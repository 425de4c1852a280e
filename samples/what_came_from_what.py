#!/usr/bin/env python3
"""what_came_from_what.py SOURCE TARGET: for each file of SOURCE, the files it holds (zip
members, uuencoded attachments) and whether each now stands in TARGET, with its size."""
import os
import re
import sys
import zipfile


def held_files(path):
    if zipfile.is_zipfile(path) and path.lower().endswith(".zip"):
        with zipfile.ZipFile(path) as z:
            return [i.filename for i in z.infolist() if not i.is_dir()]
    with open(path, "rb") as f:
        data = f.read()
    return [m.group(1).decode("latin-1") for m in re.finditer(rb"^begin [0-7]{3} ([^\r\n]+)", data, re.M)]


def main(source, target):
    missing = 0
    for name in sorted(os.listdir(source)):
        held = held_files(os.path.join(source, name))
        if not held:
            print(f"{name}: nothing to extract")
            continue
        print(f"{name}:")
        for member in held:
            out = os.path.join(target, member)
            if os.path.isfile(out):
                print(f"    -> {member} ({os.path.getsize(out)} bytes)")
            else:
                print(f"    -> {member} MISSING")
                missing += 1
    return 1 if missing else 0


sys.exit(main(sys.argv[1], sys.argv[2]))
