#!/usr/bin/env python3
"""The include check: every project #include "..." names its header from the
repository root ("records/journal.h", "tests/support/pg_cluster.h"), except a
header that sits beside the including file, which may stay bare.

    scripts/check-includes.py          list the includes to qualify; exit 1 if any
    scripts/check-includes.py --fix    rewrite them in place (and keep each block
                                       of quoted includes sorted, as clang-format
                                       does)

The tree is learned by scanning it: the *.h files git knows (tracked, or new and
not ignored) give each basename its path, so the check can be re-run after
folders move or branches merge. A bare or stale include whose basename names
two headers is refused, with both paths, since only a person can tell which
one is meant. Includes that are not headers (a test's "tst_x.moc") and headers
the build generates are left alone.

The windows stay on top: only ui/, apps/, tests/ and bench/ may include a
header of ui/ (the libraries below link Qt Core alone).
"""

import os
import re
import subprocess
import sys

ABOVE_THE_LIBRARIES = ("ui/", "apps/", "tests/", "bench/")

INCLUDE = re.compile(r'^(\s*#\s*include\s+)"([^"]+)"(.*)$')


def project_files(root):
    listed = subprocess.run(
        ["git", "ls-files", "--cached", "--others", "--exclude-standard", "--", "*.h", "*.cpp"],
        cwd=root, check=True, capture_output=True, text=True).stdout.split("\n")
    return sorted(path for path in set(listed)
                  if path and os.path.isfile(os.path.join(root, path)))


def header_paths(files):
    paths = {}
    for path in files:
        if path.endswith(".h"):
            paths.setdefault(os.path.basename(path), []).append(path)
    return paths


def resolve(source, name, root, headers):
    """The include to write for name in source: (text, None) when it is
    right or can be made right, (None, problem) when it cannot."""
    folder = os.path.dirname(source)
    if not name.endswith(".h"):
        return name, None
    if "/" not in name and os.path.isfile(os.path.join(root, folder, name)):
        return name, None
    if "/" in name and os.path.isfile(os.path.join(root, name)):
        return name, None
    candidates = headers.get(os.path.basename(name), [])
    if len(candidates) == 1:
        target = candidates[0]
        # A header beside the file stays bare.
        if os.path.dirname(target) == folder:
            return os.path.basename(target), None
        return target, None
    if len(candidates) > 1:
        return None, "names %s, which could be any of %s" % (name, ", ".join(candidates))
    # Not a header of the tree: one the build generates, or a typo the
    # compiler will name.
    return name, None


def sorted_blocks(lines):
    """Each run of adjacent quoted includes sorted by the name, as
    clang-format's SortIncludes does within a block."""
    out = []
    run = []

    def flush():
        run.sort(key=lambda line: INCLUDE.match(line).group(2))
        out.extend(run)
        run.clear()

    for line in lines:
        if INCLUDE.match(line):
            run.append(line)
        else:
            flush()
            out.append(line)
    flush()
    return out


def main(argv):
    fix = "--fix" in argv[1:]
    unknown = [arg for arg in argv[1:] if arg != "--fix"]
    if unknown:
        print("check-includes.py: unknown argument %s (use --fix or nothing)" % unknown[0],
              file=sys.stderr)
        return 2
    root = subprocess.run(["git", "rev-parse", "--show-toplevel"], check=True,
                          capture_output=True, text=True).stdout.strip()
    files = project_files(root)
    headers = header_paths(files)
    to_fix = 0
    refused = 0
    for source in files:
        full = os.path.join(root, source)
        with open(full, encoding="utf-8") as stream:
            lines = stream.read().split("\n")
        changed = False
        for number, line in enumerate(lines):
            match = INCLUDE.match(line)
            if not match:
                continue
            name = match.group(2)
            wanted, problem = resolve(source, name, root, headers)
            if problem:
                print("%s:%d: %s" % (source, number + 1, problem))
                refused += 1
            elif wanted.startswith("ui/") and not source.startswith(ABOVE_THE_LIBRARIES):
                print("%s:%d: includes %s: a library below the windows reaches into ui/"
                      % (source, number + 1, wanted))
                refused += 1
            elif wanted != name:
                print("%s:%d: \"%s\" should be \"%s\"" % (source, number + 1, name, wanted))
                lines[number] = '%s"%s"%s' % (match.group(1), wanted, match.group(3))
                changed = True
                to_fix += 1
        if fix and changed:
            with open(full, "w", encoding="utf-8") as stream:
                stream.write("\n".join(sorted_blocks(lines)))
    if refused:
        print("check-includes.py: %d include(s) refused above: an ambiguous header to qualify "
              "by hand, or ui/ reached from below" % refused, file=sys.stderr)
    if to_fix and not fix:
        print("check-includes.py: %d include(s) to qualify (scripts/check-includes.py --fix)"
              % to_fix, file=sys.stderr)
    if refused or (to_fix and not fix):
        return 1
    print("check-includes.py: %s" % ("%d include(s) qualified" % to_fix if to_fix
                                     else "every include names its folder"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
