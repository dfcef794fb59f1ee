#!/usr/bin/env bash
# The stand-in account service at rest: CPU ticks used over 10 s of idling and resident memory.
# usage: bench/account_demo_rest.sh build/talvix_account_demo
set -euo pipefail
demo=${1:-build/talvix_account_demo}
out=$(mktemp)
"$demo" --port 0 >"$out" &
pid=$!
trap 'kill $pid 2>/dev/null; rm -f "$out"' EXIT
sleep 2
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(ticks)
sleep 10
after=$(ticks)
rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
echo "cpu ticks in 10 s at rest: $((after - before)) (of $(getconf CLK_TCK) per second)"
echo "resident: ${rss} kB"
