#!/usr/bin/env python3
"""Looks for the question bank's key texts in files: what a seat installs
must hold none of them.

    scripts/check-no-keys.py [--bank questions.tsv] PATH...
    scripts/check-no-keys.py --must-find [--bank questions.tsv] PATH...

Every regular file under each PATH (a file or a folder, links not followed;
.gz files decompressed) is searched for every right answer's text (the last
column of the bank, one line an entry) in UTF-8, UTF-16LE, UTF-16BE and
Windows-1251. Without --must-find the exit status is 0 when no file holds any
key and 1 otherwise, with one line a key and file. With --must-find it is the
other way round: 0 only when every key is found (in some encoding) in the
files, which shows the search sees a bank where one is built in. Status 2:
bad arguments or an unreadable bank.
"""

import argparse
import gzip
import os
import sys

ENCODINGS = ("utf-8", "utf-16-le", "utf-16-be", "cp1251")


def read_keys(bank_path):
    keys = []
    with open(bank_path, encoding="utf-8") as bank:
        for number, line in enumerate(bank, 1):
            fields = line.rstrip("\r\n").split("\t")
            if len(fields) != 6 or not fields[5]:
                raise ValueError(f"{bank_path}:{number}: not six TAB-separated fields")
            keys.append(fields[5])
    return sorted(set(keys))


def files_under(path):
    if os.path.isfile(path) and not os.path.islink(path):
        yield path
        return
    for folder, _, names in os.walk(path):
        for name in sorted(names):
            full = os.path.join(folder, name)
            if os.path.isfile(full) and not os.path.islink(full):
                yield full


def contents(path):
    with open(path, "rb") as handle:
        data = handle.read()
    if path.endswith(".gz"):
        try:
            data += gzip.decompress(data)
        except (OSError, EOFError):
            pass
    return data


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bank", default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "bank", "questions.tsv"))
    parser.add_argument("--must-find", action="store_true")
    parser.add_argument("paths", nargs="+")
    options = parser.parse_args()
    try:
        keys = read_keys(options.bank)
    except (OSError, UnicodeDecodeError, ValueError) as error:
        print(f"check-no-keys: {error}", file=sys.stderr)
        return 2
    patterns = []
    for key in keys:
        for encoding in ENCODINGS:
            try:
                patterns.append((key, encoding, key.encode(encoding)))
            except UnicodeEncodeError:
                # Windows-1251 cannot hold every character: such a key cannot
                # be there in it.
                pass
    files = [f for path in options.paths for f in files_under(path)]
    if not files:
        print("check-no-keys: no file to search in " + " ".join(options.paths), file=sys.stderr)
        return 2
    found = {}
    for path in files:
        data = contents(path)
        for key, encoding, pattern in patterns:
            if pattern in data:
                found.setdefault(key, []).append(f"{path} ({encoding})")
    if options.must_find:
        missing = [key for key in keys if key not in found]
        for key in missing:
            print(f"not found: «{key}»")
        print(f"{len(keys) - len(missing)} of {len(keys)} key texts found in {len(files)} files")
        return 0 if not missing else 1
    for key, places in found.items():
        print(f"key «{key}» in " + ", ".join(places))
    print(f"{len(found)} of {len(keys)} key texts found in {len(files)} files")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
