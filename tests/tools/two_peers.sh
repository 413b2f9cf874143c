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
port=$((30000 + $$ % 20000))

"$peer" --host --port "$port" --data "$data" --turns 100 >"$out/host" 2>&1 &
host=$!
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

port=$((port + 1))
"$peer" --host --port "$port" --data "$data" --turns 100 >"$out/host2" 2>&1 &
host=$!
"$peer" --join "127.0.0.1:$port" --data "$data" --turns 100 --kill-at 30 >"$out/join2" 2>&1 &
join=$!
wait "$host"; host_rc=$?
wait "$join"
echo "host, joiner gone:"; cat "$out/host2"
if [ "$host_rc" != 3 ] || ! grep -q '^left:' "$out/host2" || ! grep -q '^result victory$' "$out/host2"; then
    echo "the host did not notice the joiner leave ($host_rc)"; exit 1
fi
