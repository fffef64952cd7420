#!/usr/bin/env python3
"""Prints the statistics of questions.tsv that matter while editing it.

Usage: check_questions.py [questions.tsv]

The build checks each line (bankgen) and tst_bank_content checks the whole
bank; this script shows the same figures at a glance, with the entries behind
them, so that an edit can be judged before building.
"""

import collections
import os
import sys

FIELDS = ("question", "option A", "option B", "option C", "option D", "answer")
LETTERS = "ABCD"


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "questions.tsv")
    with open(path, encoding="utf-8", newline="") as f:
        entries = [line.rstrip("\n").split("\t") for line in f]

    print(f"entries: {len(entries)}")
    bad = [i for i, e in enumerate(entries) if len(e) != 6]
    if bad:
        print(f"lines without six fields (0-based entries): {bad}")
        return 1

    letters = collections.Counter()
    for i, e in enumerate(entries):
        right = [LETTERS[k] for k in range(4) if e[1 + k] == e[5]]
        letters["".join(right) or "none"] += 1
    print("right letters:", " ".join(f"{k} {letters[k]}" for k in sorted(letters)))
    print("answer key:", "".join(
        next((LETTERS[k] for k in range(4) if e[1 + k] == e[5]), "?") for e in entries))

    by_question = collections.defaultdict(list)
    for i, e in enumerate(entries):
        by_question[e[0]].append(i)
    repeated = {q: ix for q, ix in by_question.items() if len(ix) > 1}
    sizes = collections.Counter(len(ix) for ix in repeated.values())
    print(f"repeated questions: {dict(sorted(sizes.items()))}, "
          f"{sum(len(ix) for ix in repeated.values())} entries")
    for q, ix in repeated.items():
        print(f"  {ix}: {q}")

    by_options = collections.defaultdict(list)
    for i, e in enumerate(entries):
        by_options[tuple(e[1:5])].append(i)
    groups = [ix for ix in by_options.values() if len(ix) > 1]
    print(f"option groups: {len(groups)}, {sum(len(ix) for ix in groups)} entries")
    for ix in groups:
        print(f"  {ix}: {' / '.join(entries[ix[0]][1:5])}")

    option_entries = collections.defaultdict(set)
    for i, e in enumerate(entries):
        for text in e[1:5]:
            option_entries[text].add(i)
    recurring = sorted(t for t, ix in option_entries.items() if len(ix) > 1)
    in_groups = {t for ix in groups for t in entries[ix[0]][1:5]}
    print(f"recurring option texts: {len(recurring)} "
          f"({len(in_groups)} from groups, {len(set(recurring) - in_groups)} others)")
    for t in recurring:
        if t not in in_groups:
            print(f"  {sorted(option_entries[t])}: {t}")

    ends = collections.Counter(
        "?" if e[0].endswith("?") else
        "ellipsis" if e[0].endswith(("…", "...")) else
        "." if e[0].endswith(".") else "none" for e in entries)
    print("question endings:", dict(ends))

    for k, name in enumerate(FIELDS):
        lengths = [len(e[k]) for e in entries]
        print(f"{name}: {min(lengths)}..{max(lengths)} "
              f"(shortest entry {lengths.index(min(lengths))}, "
              f"longest entry {lengths.index(max(lengths))})")
    print("total characters:", sum(len(t) for e in entries for t in e))
    return 0


if __name__ == "__main__":
    sys.exit(main())
