#!/usr/bin/python3
"""validate_journal.py SCHEMA FILE...: checks each attempt journal against the
JSON Schema (python3-jsonschema) and the facts a schema cannot state: the
score is the number of right answers, and no entry is asked twice. Prints one
line per fault and exits 1 when there is any."""
import json
import sys

import jsonschema


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    faults = 0
    for path in sys.argv[2:]:
        try:
            with open(path, "rb") as f:
                journal = json.loads(f.read().decode("utf-8"))
        except (OSError, UnicodeDecodeError, ValueError) as error:
            print(f"{path}: not a whole JSON file: {error}")
            faults += 1
            continue
        for error in validator.iter_errors(journal):
            print(f"{path}: {'/'.join(map(str, error.absolute_path))}: {error.message}")
            faults += 1
        answers = journal.get("answers", [])
        entries = [a.get("entry") for a in answers]
        if len(set(entries)) != len(entries):
            print(f"{path}: an entry is listed twice")
            faults += 1
        score = journal.get("score")
        right = sum(1 for a in answers if a.get("right") is True)
        if score is not None and score != right:
            print(f"{path}: score {score}, right answers {right}")
            faults += 1
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
