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
#   hostkill   3 peers, the host killed at turn 30, $RUNS times (5 by
#              default, the runs side by side): every time both others see
#              it leave and play on to turn 80 alike, neither dropped
#   split      4 peers whose network splits after turn 30 into the host
#              with the second and the third with the fourth: the third and
#              fourth hear nothing more of the second at once, of the host
#              2 s later.  So the second sees them gone before the host
#              does, while all they sent reaches both: the host's side plays
#              on to turn 80 alike with both, the other ends with
#              "connection lost"
#   chat       3 peers, the third sending a chat line to the second alone
#              at turn 20: the second shows it once, the host never, and
#              all play 150 turns alike
#   forge      3 peers, the third sending at turn 20, with every other field
#              right, a record of the host's player renamed, an order for
#              one of the host's units, and orders in the host's name: none
#              is executed, and all play 150 turns alike
set -u
peer="$1"
data="$2"
scenario="$3"
out=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$out"' EXIT
limit=120

# The files of the battle being checked ($out, or a run's own folder).
dir=$out
fail() { echo "FAIL ($scenario${run:+, run $run}): $*"; for f in "$dir"/p* "$dir"/e*; do echo "== $f"; tail -n 12 "$f"; done; exit 1; }

# start N TURNS "host options" "joiner 2 options" "joiner 3 options"...
# (in $dir)
start() {
    n=$1; turns=$2; shift 2
    hostopts=$1; shift
    # A battle before this one left its files: the host's redirection may
    # empty its file only after the wait below has read the old port.
    rm -f "$dir"/p* "$dir"/e*
    # shellcheck disable=SC2086
    GVNETPEER_TRACE=${TRACE:-} "$peer" --host --peers "$n" --data "$data" --turns "$turns" --timeout "$limit" $hostopts >"$dir/p1" 2>"$dir/e1" &
    pids=$!
    i=0
    while ! grep -q '^listening' "$dir/p1" 2>/dev/null; do
        i=$((i + 1)); [ $i -gt 300 ] && fail "the host did not open a session"; sleep 0.1
    done
    port=$(awk '/^listening/{print $2}' "$dir/p1")
    k=2
    while [ $k -le "$n" ]; do
        # shellcheck disable=SC2086
        GVNETPEER_TRACE=${TRACE:-} "$peer" --join "127.0.0.1:$port" --player "$k" --data "$data" --turns "$turns" --timeout "$limit" $1 \
            >"$dir/p$k" 2>"$dir/e$k" &
        pids="$pids $!"
        shift; k=$((k + 1))
    done
    codes=""
    for p in $pids; do wait "$p"; codes="$codes $?"; done
    codes=${codes# }
}

# Every turn printed by the given peers has one checksum.
same_turns() {
    t=$(for k in "$@"; do grep '^turn ' "$dir/p$k"; done | sort -k2,2n -u -k3 | awk '{print $2}' | uniq -d | head -n 1)
    [ -z "$t" ] || fail "the peers disagree at turn $t"
}

# Peers that played every turn, saw the given player leave and were
# dropped by nobody.
played_on() {
    want=$1; gone=$2; shift 2
    for k in "$@"; do
        grep -q "^turns $want\$" "$dir/p$k" || fail "peer $k did not play $want turns"
        grep -q "^left: .*Side $gone has left" "$dir/p$k" || fail "peer $k did not see player $gone leave"
        ! grep -q '^stopped:' "$dir/p$k" || fail "peer $k was stopped: $(grep '^stopped:' "$dir/p$k")"
    done
}

case "$scenario" in
loss)
    start 3 150 "--loss 30" "--loss 30" "--loss 30"
    [ "$codes" = "0 0 0" ] || fail "exit codes $codes"
    for k in 1 2 3; do grep -q '^turns 150$' "$dir/p$k" || fail "peer $k did not play 150 turns"; done
    same_turns 1 2 3
    ;;
junk)
    start 3 150 "" "" "--hostile junk"
    [ "$codes" = "0 0 0" ] || fail "exit codes $codes"
    for k in 1 2 3; do grep -q '^turns 150$' "$dir/p$k" || fail "peer $k did not play 150 turns"; done
    same_turns 1 2 3
    grep -q '^orders [1-9]' "$dir/p1" || fail "no orders were executed"
    ;;
lie)
    start 3 150 "" "" "--hostile lie 20"
    set -- $codes
    [ "$1" = 5 ] && [ "$2" = 5 ] || fail "exit codes $codes (the honest peers must end out of step)"
    a=$(grep '^stopped:' "$dir/p1"); b=$(grep '^stopped:' "$dir/p2")
    [ -n "$a" ] && [ "$a" = "$b" ] || fail "the honest peers name different turns: '$a' / '$b'"
    # Found at the next comparison: within two spacings of the lie.
    for k in 1 2; do
        played=$(awk '/^turns/{print $2}' "$dir/p$k")
        [ "$played" -le 40 ] || fail "peer $k went on for $played turns"
    done
    ;;
quit)
    # quit QUITTER STAYER: the game's result on both, one winner named alike.
    quit() {
        grep -q '^result defeat$' "$dir/p$1" || fail "player $1 quit and did not lose"
        grep -q '^result victory$' "$dir/p$2" || fail "player $2 stayed and did not win"
        for k in 1 2; do
            grep -q "^winner $2\$" "$dir/p$k" || fail "player $k does not name player $2 the winner"
        done
        [ "$(grep '^end ' "$dir/p1")" = "$(grep '^end ' "$dir/p2")" ] || fail "the two tell the end differently"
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
        grep -q '^turns 150$' "$dir/p$k" || fail "peer $k did not play 150 turns"
        grep -q '^left: .*has left' "$dir/p$k" || fail "peer $k did not see the third leave"
    done
    # The same battle on both, also after the third side left.
    same_turns 1 2
    ;;
first)
    cp "$data/Maps/[8] Free For All.BFD" "$out/first.bfd" || fail "no battle to play first"
    start 2 300 "--first $out/first.bfd --first-steps 3000" ""
    [ "$codes" = "0 0" ] || fail "exit codes $codes"
    grep -q '^first ' "$dir/p1" || fail "the host played no battle first"
    for k in 1 2; do grep -q '^turns 300$' "$dir/p$k" || fail "peer $k did not play 300 turns"; done
    for k in 1 2; do grep -q '^orders [1-9]' "$dir/p$k" || fail "peer $k executed no orders"; done
    same_turns 1 2
    ;;
hostkill)
    # The runs side by side, each in a folder of its own; a run that fails
    # says why and the whole fails.
    runs=${RUNS:-5}
    run=1
    while [ "$run" -le "$runs" ]; do
        (
            trap - EXIT   # the folder is the whole script's to remove
            dir="$out/run$run"
            mkdir -p "$dir"
            start 3 80 "--kill-at 30" "" ""
            set -- $codes
            [ "$2" = 0 ] && [ "$3" = 0 ] || fail "exit codes $codes (the two who stay play on)"
            played_on 80 1 2 3
            same_turns 2 3
            echo "run $run ok"
        ) &
        runpids="${runpids:-} $!"
        run=$((run + 1))
    done
    failed=0
    for p in $runpids; do wait "$p" || failed=1; done
    [ "$failed" = 0 ] || { echo "FAIL (hostkill): a run failed"; exit 1; }
    ;;
split)
    start 4 80 "" "" "--cut-at 30 --cut 2,1@2000" "--cut-at 30 --cut 2,1@2000"
    set -- $codes
    [ "$1" = 0 ] && [ "$2" = 0 ] || fail "exit codes $codes (the host's side plays on)"
    [ "$3" = 6 ] && [ "$4" = 6 ] || fail "exit codes $codes (the other side's battle ends, connection lost)"
    played_on 80 3 1 2
    played_on 80 4 1 2
    same_turns 1 2
    ;;
chat)
    start 3 150 "" "" "--chat-at 20 --chat-to 2"
    [ "$codes" = "0 0 0" ] || fail "exit codes $codes"
    for k in 1 2 3; do grep -q '^turns 150$' "$dir/p$k" || fail "peer $k did not play 150 turns"; done
    [ "$(grep -c '^chat Side 3: for Side 2 only$' "$dir/p2")" = 1 ] || fail "the addressee did not see the line once"
    ! grep -q '^chat' "$dir/p1" || fail "the host saw a line not meant for it"
    same_turns 1 2 3
    ;;
forge)
    start 3 150 "" "" "--hostile forge 20"
    [ "$codes" = "0 0 0" ] || fail "exit codes $codes"
    for k in 1 2 3; do
        grep -q '^turns 150$' "$dir/p$k" || fail "peer $k did not play 150 turns"
        grep -q '^forged 0$' "$dir/p$k" || fail "peer $k executed an order sent in another's name"
        grep -q '^name 1 Forged$' "$dir/p$k" && fail "peer $k took a record of player 1 from player 3"
    done
    grep -q '^orders [1-9]' "$dir/p1" || fail "no orders were executed"
    same_turns 1 2 3
    ;;
*)
    echo "unknown scenario $scenario"; exit 2
    ;;
esac
echo "ok ($scenario)"
