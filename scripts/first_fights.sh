#!/usr/bin/env bash
# When the fighting starts in a single battle on every stock battlefield, for
# every place and tribe a player can pick, with the player giving no orders
# (gvbattle --idle P --tribe T; the computer players of the default
# personality, their tribes drawn as the set-up draws them from the runner's
# fixed generator start).  A row per battlefield, place and tribe:
#   order  the first attack order of a computer player (units sent after an
#          enemy target)
#   fight  the first hit by a computer player's unit on another side's unit
#          or building (any side)
#   player the first hit by a computer player's unit on the player's side
# as game time m:ss, "-" when none within the limit.  Exits 1 when a row has
# no hit on the player within the limit.
#
# usage: scripts/first_fights.sh [--minutes M] [--jobs N] [--tribes "T ..."] [--all] [GVBATTLE [DATA]]
#   --tribes  only these tribes of the player (default: 1 to 6)
#   --all     the network battlefields ("[n] ...") as well
set -euo pipefail
minutes=5
jobs=3
tribes="1 2 3 4 5 6"
all=0
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) minutes=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --tribes) tribes=$2; shift 2 ;;
    --all) all=1; shift ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
gvbattle=${1:-$root/build/release/tools/gvbattle}
data=${2:-$(dirname "$(dirname "$gvbattle")")/data}
steps=$((minutes * 3000))
[ -x "$gvbattle" ] || { echo "first_fights: no gvbattle at $gvbattle" >&2; exit 2; }
[ -d "$data/Maps" ] || { echo "first_fights: no data set at $data" >&2; exit 2; }

# One run: prints "battlefield|place|tribe|order|fight|player".
run_one() {
  local map=$1 place=$2 tribe=$3 out
  out=$("$gvbattle" --data "$data" --idle "$place" --tribe "$tribe" --steps "$steps" "$data/Maps/$map.BFD")
  printf '%s\n' "$out" | awk -v map="$map" -v place="$place" -v tribe="$tribe" '
    function secs(t,  a) { if (t == "none") return -1; split(t, a, ":"); return a[1] * 60 + a[2] }
    function text(s) { return s < 0 ? "-" : sprintf("%d:%02d", int(s / 60), s % 60) }
    BEGIN { order = -1; fight = -1; player = -1 }
    /^player [0-9]+ / {
      p = $2; a = -1; h = -1; t = -1
      for (i = 1; i <= NF; ++i) {
        if ($i == "attack") a = secs($(i + 1))
        if ($i == "hit" && $(i + 1) != "taken") h = secs($(i + 1))
        if ($i == "taken") t = secs($(i + 1))
      }
      if (p == place) { player = t; next }
      if (a >= 0 && (order < 0 || a < order)) order = a
      if (h >= 0 && (fight < 0 || h < fight)) fight = h
    }
    END { printf "%s|%d|%d|%s|%s|%s\n", map, place, tribe, text(order), text(fight), text(player) }'
}
export -f run_one
export gvbattle data steps

list=()
for f in "$data"/Maps/*.BFD; do
  map=$(basename "$f" .BFD)
  if [ "$all" = 0 ] && [ "${map:0:1}" = "[" ]; then continue; fi
  places=$("$gvbattle" --data "$data" --steps 0 "$f" | grep -c '^player ')
  for ((p = 1; p <= places; ++p)); do
    for t in $tribes; do list+=("$map|$p|$t"); done
  done
done

printf '| battlefield | place | tribe | order | fight | player |\n|---|---|---|---|---|---|\n'
late=0
while IFS='|' read -r map place tribe order fight player; do
  printf '| %s | %s | %s | %s | %s | %s |\n' "$map" "$place" "$tribe" "$order" "$fight" "$player"
  [ "$player" = "-" ] && late=$((late + 1))
done < <(printf '%s\n' "${list[@]}" | xargs -P "$jobs" -I{} bash -c 'IFS="|" read -r m p t <<< "{}"; run_one "$m" "$p" "$t"' | sort -t'|' -k1,1 -k2,2n -k3,3n)
if [ "$late" -gt 0 ]; then
  echo "first_fights: $late of ${#list[@]} battles without a computer hit on the player within $minutes minutes" >&2
  exit 1
fi
