#!/usr/bin/env bash
# The app against the demo engine on a virtual display with a window manager:
#   - time from process start to the first painted frame of the shell,
#   - resident memory with the shell shown,
#   - CPU at rest with the window shown, and while minimised.
# usage: bench/shell_start.sh [build]     (build first: scripts/build)
set -euo pipefail
build=${1:-build}
app=$(realpath "$build/talvix_antivirus")
need=""
command -v Xvfb >/dev/null || need="$need xvfb"
command -v xdotool >/dev/null || need="$need xdotool"
command -v openbox >/dev/null || need="$need openbox"
if [ -n "$need" ]; then sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo; $sudo apt-get install -y -q --no-install-recommends $need >/dev/null; fi

home=$(mktemp -d)
disp=:$(( (RANDOM % 400) + 500 ))
Xvfb "$disp" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
sleep 0.5
DISPLAY=$disp openbox >/dev/null 2>&1 &
wmpid=$!
sleep 0.5
cleanup() {
    kill "${apid:-}" 2>/dev/null || true
    if [ -f "$home/agent.pid" ]; then kill "$(cat "$home/agent.pid")" 2>/dev/null || true; fi
    kill $wmpid $xpid 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT

hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$apid/stat"; }
cpu() { # percent of one core over $1 seconds
    local before after
    before=$(ticks); sleep "$1"; after=$(ticks)
    awk -v t=$((after - before)) -v s="$1" -v hz="$hz" 'BEGIN { printf "%.3f %% (%d ticks in %d s)", 100 * t / (s * hz), t, s }'
}

runs=5
echo "first frame of the shell, $runs cold starts of the app (engine already running after the first):"
for run in $(seq $runs); do
    start=$(date +%s%3N)
    DISPLAY=$disp TALVIX_HOME=$home TALVIX_TRACE_START=1 "$app" 2> "$home/trace" &
    apid=$!
    for _ in $(seq 100); do grep -q "first frame" "$home/trace" 2>/dev/null && break; sleep 0.05; done
    frame=$(awk '/first frame/ {print $NF}' "$home/trace")
    echo "  run $run: $((frame - start)) ms"
    if [ "$run" -lt "$runs" ]; then kill $apid; wait $apid 2>/dev/null || true; fi
done

sleep 5
echo "resident memory with the shell shown: $(awk '/VmRSS/ {print $2}' "/proc/$apid/status") kB"
echo "CPU at rest, window shown and focused: $(cpu 30)"
win=$(DISPLAY=$disp xdotool search --pid $apid --name "^Talvix Antivirus$" | head -1)
DISPLAY=$disp xdotool windowminimize "$win"
sleep 3
echo "window state: $(DISPLAY=$disp xprop -id "$win" _NET_WM_STATE WM_STATE | tr '\n' ' ')"
echo "CPU while minimised: $(cpu 60)"
