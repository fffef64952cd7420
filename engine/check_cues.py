#!/usr/bin/env python3
"""Measures how far the form of the options gives the right answer away.

Usage: check_cues.py [--check] [--verbose] [--against=REV] [questions.tsv ...]

Each rule below looks only at the texts of an entry, never at their meaning,
and picks one option or none. For each rule the script prints in how many of
the entries the option it picks is the right one. A guesser scores 25 %.
With several files (say the bank before and after an edit) it prints one
column per file; --against=REV puts the bank of git revision REV (for
example main) in front. --verbose lists the entries each rule gets right.

Ties: a rule that finds two or more options equally good picks nothing, and
an entry where a rule picks nothing scores 0 for it. The column "split" gives
the credit a guesser would take by choosing at random among the tied options
(1/k when the right one is among k tied options), so that a rule cannot look
weak merely because ties hide the right option.

With --check it exits with status 1 when, in the last file, any rule picks the
right option in more than 30 % of the entries (strict or with split credit) or
the right option is strictly the longest of its four in more than 30 of 112.
"""

import os
import re
import subprocess
import sys
import tempfile

# The limits for the 112 entries of the bank, scaled down for a smaller file.
kRuleShare = 0.30  # 33 of 112
kLongestOf112 = 30

# Words that restrict or make absolute what an option says. "исключительно"
# is the adverb; "исключительное право" and "исключительная лицензия" are
# terms of the law and do not count.
kRestricting = re.compile(
    r"(?<![а-яё])(только|всегда|никогда|исключительно|"
    r"любой|любая|любое|любые|любого|любому|любым|любом|любых|любыми|любую)(?![а-яё])")

kWord = re.compile(r"[а-яё]+")
kNumberWords = re.compile(
    r"(?<![а-яё])(одн|дв[уа]х?|тр[иеё]х?|четыр|пят|шест|сем|восем|девят|десят|"
    r"одиннадцат|двенадцат|двадцат|тридцат|сорок|шестнадцат|восемнадцат)[а-яё]*")


def words(text):
    return kWord.findall(text.lower())


def stem(word):
    # A crude stem: enough to match "патентного" with "патентный".
    return word[:5]


def strict_pick(scores):
    """The one index with the highest score, or None on a tie."""
    best = max(scores)
    winners = [k for k, s in enumerate(scores) if s == best]
    return winners[0] if len(winners) == 1 else None


def tied_best(scores):
    best = max(scores)
    return [k for k, s in enumerate(scores) if s == best]


def nth_rank(lengths, rank):
    """The options at 0-based place rank when sorted longest first; ties share it."""
    order = sorted(lengths, reverse=True)
    return [k for k, n in enumerate(lengths) if n == order[rank]]


def odd_one(keys):
    """The index whose key differs when the other three share one key."""
    for k in range(4):
        others = {keys[j] for j in range(4) if j != k}
        if len(others) == 1 and keys[k] not in others:
            return k
    return None


def has_restricting(text):
    return kRestricting.search(text.lower()) is not None


def specificity(text):
    """Numbers, article references and list items in the text."""
    low = text.lower()
    numbers = len(re.findall(r"\d+", low)) + len(kNumberWords.findall(low))
    references = len(re.findall(r"(?<![а-яё])(ст|стат|пункт|п|гк|рф)(?![а-яё])", low))
    items = low.count(",") + low.count(";") + len(re.findall(r"(?<![а-яё])(и|или)(?![а-яё])", low))
    return numbers + references + items


def form_key(text):
    # The grammatical shape of an option, as far as it shows in the form: the
    # ending of its first word (case, number, part of speech) and whether it is
    # a phrase or a clause with commas.
    first = words(text)[:1]
    ending = first[0][-2:] if first else text[:1]
    return (ending, "," in text)


def first_word(text):
    w = text.split()[0].lower()
    return w


def rule_picks(entry):
    """For each rule: (strict pick or None, list of tied candidates)."""
    question, options = entry[0], entry[1:5]
    lengths = [len(o) for o in options]
    out = {}

    out["longest"] = tied_best(lengths)
    out["shortest"] = tied_best([-n for n in lengths])
    # Shortening keys can overshoot and leave the key next to the longest;
    # the two middle ranks are rules of their own so that this shows.
    out["second longest"] = nth_rank(lengths, 1)
    out["second shortest"] = nth_rank(lengths, 2)

    free = [k for k in range(4) if not has_restricting(options[k])]
    if free and len(free) < 4:
        best = max(lengths[k] for k in free)
        out["longest without a restricting word"] = [k for k in free if lengths[k] == best]
    else:
        out["longest without a restricting word"] = tied_best(lengths) if free else []

    flags = [has_restricting(o) for o in options]
    out["only option with a restricting word"] = (
        [flags.index(True)] if flags.count(True) == 1 else [])
    out["only option without a restricting word"] = (
        [flags.index(False)] if flags.count(False) == 1 else [])
    # The habit of never taking an option that says "только": a guess among
    # the others, wherever some but not all options carry such a word.
    out["any option without a restricting word"] = free if 0 < len(free) < 4 else []

    q_stems = {stem(w) for w in words(question) if len(w) >= 3}
    overlap = [len({stem(w) for w in words(o) if len(w) >= 3} & q_stems) for o in options]
    out["most words of the question"] = tied_best(overlap) if max(overlap) > 0 else []

    k = odd_one([first_word(o) for o in options])
    out["odd first word"] = [k] if k is not None else []
    k = odd_one([form_key(o) for o in options])
    out["odd grammatical form"] = [k] if k is not None else []

    spec = [specificity(o) for o in options]
    out["most specific"] = tied_best(spec) if max(spec) > 0 else []
    return out


def measure(path):
    with open(path, encoding="utf-8", newline="") as f:
        entries = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    strict = {}
    split = {}
    hits = {}
    longest_key = 0
    for i, e in enumerate(entries):
        key = e[1:5].index(e[5])
        lengths = [len(o) for o in e[1:5]]
        if all(lengths[key] > lengths[k] for k in range(4) if k != key):
            longest_key += 1
        for rule, tied in rule_picks(e).items():
            strict.setdefault(rule, 0)
            split.setdefault(rule, 0.0)
            hits.setdefault(rule, [])
            if tied and key in tied:
                split[rule] += 1 / len(tied)
                if len(tied) == 1:
                    strict[rule] += 1
                    hits[rule].append(i)
    return len(entries), strict, split, longest_key, hits


def main(argv):
    check = "--check" in argv
    verbose = "--verbose" in argv
    here = os.path.dirname(os.path.abspath(__file__))
    paths = [a for a in argv if not a.startswith("--")] or [os.path.join(here, "questions.tsv")]
    labels = [os.path.basename(p) for p in paths]
    temporary = []
    for a in argv:
        if a.startswith("--against="):
            rev = a.split("=", 1)[1]
            text = subprocess.run(["git", "show", f"{rev}:engine/questions.tsv"], cwd=here,
                                  check=True, capture_output=True).stdout
            old = tempfile.NamedTemporaryFile(prefix=f"{rev}-", suffix=".tsv", delete=False)
            old.write(text)
            old.close()
            paths.insert(0, old.name)
            labels.insert(0, rev)
            temporary.append(old.name)
    try:
        results = [measure(p) for p in paths]
    finally:
        for name in temporary:
            os.unlink(name)

    width = max(len(r) for r in results[0][1]) + 2
    print("rule".ljust(width) + "".join(f"{label[:18]:>22}" for label in labels))
    print(" " * width + "".join(f"{'strict':>11}{'split':>11}" for _ in paths))
    for rule in results[0][1]:
        print(rule.ljust(width) + "".join(
            f"{r[1][rule]:>11}{r[2][rule]:>11.1f}" for r in results))
    print("key strictly longest".ljust(width) +
          "".join(f"{r[3]:>11}{'':>11}" for r in results))
    count = results[-1][0]
    rule_limit = int(kRuleShare * count)
    longest_limit = kLongestOf112 * count // 112
    print(f"entries: {count}; limits: each rule <= {rule_limit}, "
          f"key strictly longest <= {longest_limit}")
    if verbose:
        for rule, ix in results[-1][4].items():
            print(f"  {rule}: {ix}")

    _, strict, split, longest_key, _ = results[-1]
    failed = [r for r in split if split[r] > rule_limit or strict[r] > rule_limit]
    if longest_key > longest_limit:
        failed.append("key strictly longest")
    if failed:
        print("over the limit: " + ", ".join(failed))
        return 1 if check else 0
    print("all rules within the limits")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
