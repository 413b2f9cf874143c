#!/usr/bin/env bash
# Figures of a build folder, so that its growth is seen: the size of the
# folder, and the number and size of the programs in it (test programs,
# fuzz replays, tools, the game).  ./run-tests prints them after its run,
# beside the CPU time the run took.
# Usage: scripts/test_figures.sh [BUILD-DIR]   (build/test by default)
set -euo pipefail
dir="${1:-build/test}"
if [ ! -d "$dir" ]; then
  echo "scripts/test_figures.sh: no build folder at $dir" >&2
  exit 1
fi
mb() { echo $(( ($1 + 524288) / 1048576 )); }
total=$(du -sb "$dir" | cut -f1)
count=0
bytes=0
while IFS= read -r -d '' f; do
  if [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ]; then
    count=$((count + 1))
    bytes=$((bytes + $(stat -c %s "$f")))
  fi
done < <(find "$dir" -path '*/CMakeFiles' -prune -o -type f -perm -u+x -print0)
echo "build folder $dir: $(mb "$total") MB, of which $count programs: $(mb "$bytes") MB"
