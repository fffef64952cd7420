#!/usr/bin/env python3
"""A tool's --help and its manual page name the same options.

    tests/packaging/help_matches_man.py TOOL PAGE.1

The help's options are the long options in the first column of its option
lines (those that start with two blanks and a dash); the page's are the long
options of its synopsis (ОБЗОР) and of the headers of its ПАРАМЕТРЫ entries.
Exit status 0 when the two sets are equal; otherwise 1, naming what each
lacks.
"""

import os
import re
import subprocess
import sys

OPTION = re.compile(r"--[a-z][a-z0-9-]*")


def help_options(tool):
    environment = dict(os.environ, LC_ALL="C.UTF-8")
    out = subprocess.run([tool, "--help"], capture_output=True, text=True, check=True,
                         env=environment, timeout=60).stdout
    found = set()
    for line in out.splitlines():
        if re.match(r"^  (-[a-z], )?--", line):
            first_column = re.split(r"\s{2,}", line.strip(), maxsplit=1)[0]
            found.update(OPTION.findall(first_column + " "))
    return found


def page_options(page):
    with open(page, encoding="utf-8") as source:
        lines = [line.replace("\\-", "-") for line in source.read().splitlines()]
    found = set()
    section = ""
    after_tp = False
    for line in lines:
        if line.startswith(".SH "):
            section = line[4:].strip().strip('"')
            after_tp = False
            continue
        if section == "ОБЗОР":
            found.update(OPTION.findall(line))
        elif section == "ПАРАМЕТРЫ":
            if line.startswith(".TP"):
                after_tp = True
                continue
            if after_tp:
                found.update(OPTION.findall(line))
            after_tp = False
    return found


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    tool, page = sys.argv[1:]
    in_help = help_options(tool)
    in_page = page_options(page)
    if not in_help:
        print(f"{tool} --help names no option", file=sys.stderr)
        return 1
    status = 0
    for option in sorted(in_help - in_page):
        print(f"{page} lacks {option}, which {os.path.basename(tool)} --help names")
        status = 1
    for option in sorted(in_page - in_help):
        print(f"{os.path.basename(tool)} --help lacks {option}, which {page} names")
        status = 1
    if status == 0:
        print(f"{os.path.basename(tool)}: {len(in_help)} options, the same in --help and "
              f"{os.path.basename(page)}: " + " ".join(sorted(in_help)))
    return status


if __name__ == "__main__":
    sys.exit(main())
