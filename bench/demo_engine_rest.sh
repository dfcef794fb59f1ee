#!/usr/bin/env bash
# The demo engine at rest: CPU ticks used over 10 s of idling and resident memory.
# usage: bench/demo_engine_rest.sh build/engine/talvixw
set -euo pipefail
engine=${1:-build/engine/talvixw}
home=$(mktemp -d)
port=$((20000 + RANDOM % 20000))
TALVIX_HOME=$home "$engine" agent --port "$port" &
pid=$!
trap 'kill $pid 2>/dev/null; rm -rf "$home"' EXIT
sleep 2
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(ticks)
sleep 10
after=$(ticks)
rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
echo "cpu ticks in 10 s at rest: $((after - before)) (of $(getconf CLK_TCK) per second)"
echo "resident: ${rss} kB"
