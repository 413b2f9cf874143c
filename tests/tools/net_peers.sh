#!/bin/sh
# Network battles of gvnetpeer processes on 127.0.0.1 over the real backend,
# on bad links and with a misbehaving peer.  Bounded by turns; the time-outs
# only catch a freeze.
#
#   net_peers.sh PEER DATA SCENARIO
#
# Scenarios:
#   loss       3 peers losing 30 % of what they receive play 150 turns and
#              agree on every turn's checksum
#   junk       3 peers, the third sending malformed, oversized, early,
#              misnamed and flooding messages every turn besides its own:
#              all play 150 turns alike
#   lie        3 peers, the third telling one order differently to each of
#              the others at turn 20: the two it lied to both end the battle
#              as out of step, at the same turn
#   quit       2 peers, the joiner quits at turn 30, then (in a second
#              battle) the host: the game shows the quitter its defeat and
#              the other its victory, both naming the one who stayed
#   kill       3 peers, the third killed at turn 30: the other two see it
#              leave and play on to turn 150 alike
#   first      2 peers, the host having played a battle of its own in its
#              process first (every side a computer player, a minute of
#              game time), the joiner fresh: both give orders and agree on
#              every turn's checksum for 300 turns
set -u
peer="$1"
data="$2"
scenario="$3"
out=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$out"' EXIT
limit=120

fail() { echo "FAIL ($scenario): $*"; for f in "$out"/p* "$out"/e*; do echo "== $f"; tail -n 8 "$f"; done; exit 1; }

# start N TURNS "host options" "joiner 2 options" "joiner 3 options"...
start() {
    n=$1; turns=$2; shift 2
    hostopts=$1; shift
    # A battle before this one left its files: the host's redirection may
    # empty its file only after the wait below has read the old port.
    rm -f "$out"/p* "$out"/e*
    # shellcheck disable=SC2086
    GVNETPEER_TRACE=${TRACE:-} "$peer" --host --peers "$n" --data "$data" --turns "$turns" --timeout "$limit" $hostopts >"$out/p1" 2>"$out/e1" &
    pids=$!
    i=0
    while ! grep -q '^listening' "$out/p1" 2>/dev/null; do
        i=$((i + 1)); [ $i -gt 300 ] && fail "the host did not open a session"; sleep 0.1
    done
    port=$(awk '/^listening/{print $2}' "$out/p1")
    k=2
    while [ $k -le "$n" ]; do
        # shellcheck disable=SC2086
        GVNETPEER_TRACE=${TRACE:-} "$peer" --join "127.0.0.1:$port" --player "$k" --data "$data" --turns "$turns" --timeout "$limit" $1 \
            >"$out/p$k" 2>"$out/e$k" &
        pids="$pids $!"
        shift; k=$((k + 1))
    done
    codes=""
    for p in $pids; do wait "$p"; codes="$codes $?"; done
    codes=${codes# }
}

# Every turn printed by the given peers has one checksum.
same_turns() {
    t=$(for k in "$@"; do grep '^turn ' "$out/p$k"; done | sort -k2,2n -u -k3 | awk '{print $2}' | uniq -d | head -n 1)
    [ -z "$t" ] || fail "the peers disagree at turn $t"
}

case "$scenario" in
loss)
    start 3 150 "--loss 30" "--loss 30" "--loss 30"
    [ "$codes" = "0 0 0" ] || fail "exit codes $codes"
    for k in 1 2 3; do grep -q '^turns 150$' "$out/p$k" || fail "peer $k did not play 150 turns"; done
    same_turns 1 2 3
    ;;
junk)
    start 3 150 "" "" "--hostile junk"
    [ "$codes" = "0 0 0" ] || fail "exit codes $codes"
    for k in 1 2 3; do grep -q '^turns 150$' "$out/p$k" || fail "peer $k did not play 150 turns"; done
    same_turns 1 2 3
    grep -q '^orders [1-9]' "$out/p1" || fail "no orders were executed"
    ;;
lie)
    start 3 150 "" "" "--hostile lie 20"
    set -- $codes
    [ "$1" = 5 ] && [ "$2" = 5 ] || fail "exit codes $codes (the honest peers must end out of step)"
    a=$(grep '^stopped:' "$out/p1"); b=$(grep '^stopped:' "$out/p2")
    [ -n "$a" ] && [ "$a" = "$b" ] || fail "the honest peers name different turns: '$a' / '$b'"
    # Found at the next comparison: within two spacings of the lie.
    for k in 1 2; do
        played=$(awk '/^turns/{print $2}' "$out/p$k")
        [ "$played" -le 40 ] || fail "peer $k went on for $played turns"
    done
    ;;
quit)
    # quit QUITTER STAYER: the game's result on both, one winner named alike.
    quit() {
        grep -q '^result defeat$' "$out/p$1" || fail "player $1 quit and did not lose"
        grep -q '^result victory$' "$out/p$2" || fail "player $2 stayed and did not win"
        for k in 1 2; do
            grep -q "^winner $2\$" "$out/p$k" || fail "player $k does not name player $2 the winner"
        done
        [ "$(grep '^end ' "$out/p1")" = "$(grep '^end ' "$out/p2")" ] || fail "the two tell the end differently"
        same_turns 1 2
    }
    start 2 150 "" "--quit-at 30"
    [ "$codes" = "3 0" ] || fail "exit codes $codes (the joiner quits)"
    quit 2 1
    start 2 150 "--quit-at 30" ""
    [ "$codes" = "0 3" ] || fail "exit codes $codes (the host quits)"
    quit 1 2
    ;;
kill)
    start 3 150 "" "" "--kill-at 30"
    set -- $codes
    [ "$1" = 0 ] && [ "$2" = 0 ] || fail "exit codes $codes (the two who stay play on)"
    for k in 1 2; do
        grep -q '^turns 150$' "$out/p$k" || fail "peer $k did not play 150 turns"
        grep -q '^left: .*has left' "$out/p$k" || fail "peer $k did not see the third leave"
    done
    # The same battle on both, also after the third side left.
    same_turns 1 2
    ;;
first)
    cp "$data/Maps/[8] Free For All.BFD" "$out/first.bfd" || fail "no battle to play first"
    start 2 300 "--first $out/first.bfd --first-steps 3000" ""
    [ "$codes" = "0 0" ] || fail "exit codes $codes"
    grep -q '^first ' "$out/p1" || fail "the host played no battle first"
    for k in 1 2; do grep -q '^turns 300$' "$out/p$k" || fail "peer $k did not play 300 turns"; done
    for k in 1 2; do grep -q '^orders [1-9]' "$out/p$k" || fail "peer $k executed no orders"; done
    same_turns 1 2
    ;;
*)
    echo "unknown scenario $scenario"; exit 2
    ;;
esac
echo "ok ($scenario)"
