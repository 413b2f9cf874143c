#!/bin/sh
# Two gvnetpeer processes on 127.0.0.1 over the real network backend: one
# hosts and one joins; they play 100 turns of a battle in lockstep and must
# print the same checksum, with orders executed on the way.  Then a joiner
# that drops out at turn 30 without a word, as a killed process does, must
# be noticed by the host, which wins and ends with code 3.
set -u
peer="$1"
data="$2"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The port the host chose for itself (a free one: tests run side by side),
# once it prints it.
listening() {
    i=0
    while ! grep -q '^listening' "$1" 2>/dev/null; do
        i=$((i + 1))
        if [ $i -gt 600 ]; then echo "the host did not open a session" >&2; cat "$1" >&2; exit 1; fi
        sleep 0.1
    done
    awk '/^listening/{print $2}' "$1"
}

"$peer" --host --data "$data" --turns 100 >"$out/host" 2>&1 &
host=$!
port=$(listening "$out/host") || exit 1
"$peer" --join "127.0.0.1:$port" --data "$data" --turns 100 >"$out/join" 2>&1 &
join=$!
wait "$host"; host_rc=$?
wait "$join"; join_rc=$?
echo "host:"; cat "$out/host"
echo "joiner:"; cat "$out/join"
if [ "$host_rc" != 0 ] || [ "$join_rc" != 0 ]; then
    echo "a peer failed ($host_rc, $join_rc)"; exit 1
fi
host_sum=$(grep '^turn 100 ' "$out/host")
join_sum=$(grep '^turn 100 ' "$out/join")
if [ -z "$host_sum" ] || [ "$host_sum" != "$join_sum" ]; then
    echo "the peers disagree"; exit 1
fi
if ! grep -q '^orders [1-9]' "$out/host"; then
    echo "no orders were executed"; exit 1
fi

"$peer" --host --data "$data" --turns 100 >"$out/host2" 2>&1 &
host=$!
port=$(listening "$out/host2") || exit 1
"$peer" --join "127.0.0.1:$port" --data "$data" --turns 100 --kill-at 30 >"$out/join2" 2>&1 &
join=$!
wait "$host"; host_rc=$?
wait "$join"
echo "host, joiner gone:"; cat "$out/host2"
if [ "$host_rc" != 3 ] || ! grep -q '^left:' "$out/host2" || ! grep -q '^result victory$' "$out/host2"; then
    echo "the host did not notice the joiner leave ($host_rc)"; exit 1
fi
