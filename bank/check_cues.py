#!/usr/bin/env python3
"""Measures how far the form of the options gives the right answer away.

Usage: check_cues.py [--check] [--verbose] [--against=REV] [--accepted=FILE]
                     [questions.tsv ...]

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

Three more rules read the entries together, since one entry can give away
another's key; they are run on the last file and print each finding as
"SOURCES -> ENTRY", 0-based entry numbers, the entries whose texts give the cue
first and the entry whose key they give away last:

  stem holds a key: the question of one entry holds another entry's key,
    compared word by word on the first five letters of each word (ё as е);
  key roots in a stem: more than half of a key's own roots stand in another
    entry's question (the key's words of four letters or more cut to five,
    less the roots of its own question, of its entry's other options and
    those in more than a tenth of all questions, three at least; at least
    two must be left);
  key unseen among siblings: every other option of an entry stands in some
    entry that shares an option with it, and the key in none of them.

With --check a finding fails unless FILE (by default docs/BANK.md, when the
last file is this bank's own questions.tsv) accepts it: a table row whose
first cell is the rule's name, the second "SOURCES -> ENTRY" with the
finding's sources among those listed, and the third the reason.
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


def read_entries(path):
    with open(path, encoding="utf-8", newline="") as f:
        return [line.rstrip("\n").split("\t") for line in f if line.strip()]


kCrossRules = ("stem holds a key", "key roots in a stem", "key unseen among siblings")
kToken = re.compile(r"[а-яё0-9]+")


def tokens(text):
    return kToken.findall(text.lower().replace("ё", "е"))


def root_sequence(text):
    return [stem(w) for w in tokens(text)]


def content_roots(text):
    return {stem(w) for w in tokens(text) if len(w) >= 4}


def holds_sequence(sequence, part):
    n = len(part)
    return n > 0 and any(sequence[k:k + n] == part for k in range(len(sequence) - n + 1))


def cross_findings(entries):
    """(rule, sources, entry) for each cue one entry gives to another's key."""
    count = len(entries)
    found = []
    stems = [root_sequence(e[0]) for e in entries]
    for i in range(count):
        for j in range(count):
            if i != j and holds_sequence(stems[i], root_sequence(entries[j][5])):
                found.append((kCrossRules[0], (i,), j))

    # Roots in more than a tenth of the questions (and in three at least) say
    # what the bank is about, not what one key says.
    frequency = {}
    question_roots = [content_roots(e[0]) for e in entries]
    for roots in question_roots:
        for r in roots:
            frequency[r] = frequency.get(r, 0) + 1
    common = {r for r, n in frequency.items() if n > max(2, count // 10)}
    for j, e in enumerate(entries):
        own = content_roots(e[5]) - common - question_roots[j]
        for option in e[1:5]:
            if option != e[5]:
                own -= content_roots(option)
        if len(own) < 2:
            continue
        for i in range(count):
            if i == j or (kCrossRules[0], (i,), j) in found:
                continue
            if 2 * len(own & question_roots[i]) > len(own):
                found.append((kCrossRules[1], (i,), j))

    for i, e in enumerate(entries):
        others = [o for o in e[1:5] if o != e[5]]
        siblings = [j for j in range(count)
                    if j != i and any(o in entries[j][1:5] for o in others)]
        seen = {o for j in siblings for o in entries[j][1:5]}
        if siblings and all(o in seen for o in others) and e[5] not in seen:
            found.append((kCrossRules[2], tuple(siblings), i))
    order = {rule: k for k, rule in enumerate(kCrossRules)}
    return sorted(found, key=lambda f: (order[f[0]], f[2], f[1]))


def accepted_rows(path):
    """(rule, sources, entry) of each table row of path that accepts findings."""
    rows = []
    if not path:
        return rows
    cell = re.compile(r"^\|\s*(%s)\s*\|\s*([\d, ]+?)\s*(?:->|→)\s*(\d+)\s*\|\s*(.*?)\s*\|\s*$"
                      % "|".join(kCrossRules))
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = cell.match(line)
            if m and len(m.group(4)) >= 10:
                sources = {int(n) for n in re.findall(r"\d+", m.group(2))}
                rows.append((m.group(1), sources, int(m.group(3))))
    return rows


def is_accepted(finding, rows):
    rule, sources, entry = finding
    return any(r == rule and e == entry and set(sources) <= s for r, s, e in rows)


def measure(path):
    entries = read_entries(path)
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
    own_bank = os.path.join(here, "questions.tsv")
    paths = [a for a in argv if not a.startswith("--")] or [own_bank]
    accepted = None
    for a in argv:
        if a.startswith("--accepted="):
            accepted = a.split("=", 1)[1]
    if accepted and not os.path.isfile(accepted):
        print(f"check_cues.py: {accepted}: no such file", file=sys.stderr)
        return 2
    if accepted is None and os.path.exists(paths[-1]) and os.path.samefile(paths[-1], own_bank):
        accepted = os.path.join(here, os.pardir, "docs", "BANK.md")
    labels = [os.path.basename(p) for p in paths]
    temporary = []
    for a in argv:
        if a.startswith("--against="):
            rev = a.split("=", 1)[1]
            # The bank lived in engine/ before it had a folder of its own.
            shown = [subprocess.run(["git", "show", f"{rev}:{folder}/questions.tsv"], cwd=here,
                                    capture_output=True) for folder in ("bank", "engine")]
            found = [run for run in shown if run.returncode == 0]
            if not found:
                print(f"check_cues.py: {rev}: no questions.tsv in bank/ or engine/",
                      file=sys.stderr)
                return 2
            text = found[0].stdout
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

    entries = read_entries(paths[-1])
    rows = accepted_rows(accepted)
    findings = cross_findings(entries)
    open_findings = [f for f in findings if not is_accepted(f, rows)]
    print(f"cross-entry cues: {len(findings)}, accepted {len(findings) - len(open_findings)}"
          + (f" in {os.path.relpath(accepted)}" if accepted else ""))
    for finding in findings:
        rule, sources, entry = finding
        mark = "" if finding in open_findings else "  (accepted)"
        print(f"  {rule}: {', '.join(map(str, sources))} -> {entry}: «{entries[entry][5]}»{mark}")

    _, strict, split, longest_key, _ = results[-1]
    failed = [r for r in split if split[r] > rule_limit or strict[r] > rule_limit]
    if longest_key > longest_limit:
        failed.append("key strictly longest")
    status = 0
    if failed:
        print("over the limit: " + ", ".join(failed))
        status = 1
    else:
        print("all rules within the limits")
    if open_findings:
        print(f"cross-entry cues not accepted: {len(open_findings)}")
        status = 1
    return status if check else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
