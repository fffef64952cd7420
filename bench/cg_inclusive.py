#!/usr/bin/env python3
"""Inclusive instruction count and call count of one function in a callgrind
profile, read from callgrind_annotate's call trees.

    cg_inclusive.py PROFILE NAME             NAME over all its callers
    cg_inclusive.py PROFILE CALLER>CALLEE    CALLEE's calls from CALLER only

NAME is a qualified function name without its parameters, e.g.
zant::TestRun::press. Prints "<Ir> <calls>", or "0 0" when the function is
not in the profile.
"""

import re
import subprocess
import sys

LINE = re.compile(r"\s*([\d,]+)\s+\([^)]*\)\s+(<|\*|>)\s+(.*)$")


def tree(profile, kind):
    return subprocess.run(
        ["callgrind_annotate", "--inclusive=yes", f"--tree={kind}", "--threshold=100", profile],
        check=True, capture_output=True, text=True, errors="replace").stdout


def groups(text):
    """The blocks of the tree: one function ("*") with its callers ("<") or
    callees (">")."""
    group = []
    for line in text.splitlines():
        m = LINE.match(line)
        if m:
            group.append((int(m.group(1).replace(",", "")), m.group(2), m.group(3)))
        elif group:
            yield group
            group = []
    if group:
        yield group


def named(text, name):
    return (":" + name + "(") in text


def calls(text):
    m = re.search(r"\((\d+)x\)", text)
    return int(m.group(1)) if m else 0


def main():
    profile, what = sys.argv[1], sys.argv[2]
    cost, count = 0, 0
    if ">" in what:
        outer, inner = what.split(">", 1)
        for group in groups(tree(profile, "calling")):
            if any(mark == "*" and named(text, outer) for _, mark, text in group):
                for ir, mark, text in group:
                    if mark == ">" and named(text, inner):
                        cost, count = cost + ir, count + calls(text)
                break
    else:
        for group in groups(tree(profile, "caller")):
            top = [ir for ir, mark, text in group if mark == "*" and named(text, what)]
            if top:
                cost = top[0]
                count = sum(calls(text) for _, mark, text in group if mark == "<")
                break
    print(cost, count)


if __name__ == "__main__":
    main()
