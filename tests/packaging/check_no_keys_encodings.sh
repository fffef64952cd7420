#!/usr/bin/env bash
# check-no-keys.py finds a key written in each encoding it knows, and finds
# nothing in a file that holds only a key's neighbour text.
#
#   tests/packaging/check_no_keys_encodings.sh scripts/check-no-keys.py
set -euo pipefail
script=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
key='тематический'
for encoding in UTF-8 UTF-16LE UTF-16BE WINDOWS-1251; do
    printf 'before %s after' "$key" | iconv -f UTF-8 -t "$encoding" >"$folder/$encoding.bin"
    rc=0
    python3 "$script" "$folder/$encoding.bin" || rc=$?
    [ "$rc" -eq 1 ] || { echo "a key in $encoding was not found (status $rc)" >&2; exit 1; }
done
gzip -n -c "$folder/UTF-8.bin" >"$folder/page.1.gz"
rc=0
python3 "$script" "$folder/page.1.gz" || rc=$?
[ "$rc" -eq 1 ] || { echo "a key in a .gz file was not found (status $rc)" >&2; exit 1; }
printf 'тематическ ий' >"$folder/clean.txt"
python3 "$script" "$folder/clean.txt" || { echo "a text without a key was reported" >&2; exit 1; }
echo "each encoding found"
