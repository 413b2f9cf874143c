#!/bin/sh
# The data generator run twice, its parts one after the other (--jobs 1) and
# three at a time (--jobs 3), writes the same files byte for byte.
# Usage: datagen_jobs.sh <gvdatagen>
set -eu
gen="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$gen" --out "$tmp/one" --jobs 1 >/dev/null
"$gen" --out "$tmp/three" --jobs 3 >/dev/null
diff -r "$tmp/one" "$tmp/three"
files=$(find "$tmp/one" -type f | wc -l)
if [ "$files" -lt 500 ]; then
    echo "only $files files were written" >&2
    exit 1
fi
echo "$files files, the same bytes"
