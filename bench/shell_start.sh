#!/usr/bin/env bash
# The app against the demo engine on a virtual display with a window manager:
#   - time from process start to the first painted frame of the shell (median and range of
#     several starts, with the time of each start-up phase when the app reports them),
#   - resident memory with the shell shown,
#   - CPU at rest with the window shown, and while minimised.
# usage: bench/shell_start.sh [build]     (build first: scripts/build)
# env:   RUNS (starts, default 9), REST_S / MINIMISED_S (seconds of each CPU reading, 30 / 60),
#        TALVIX_START_PAGE (passed on: another start page)
# The machine's load is printed with each figure: other work on it slows every one of them.
set -euo pipefail
build=${1:-build}
app=$(realpath "$build/talvix_antivirus")
runs=${RUNS:-9}
rest_s=${REST_S:-30}
minimised_s=${MINIMISED_S:-60}
for tool in Xvfb xdotool xprop openbox; do
    command -v "$tool" >/dev/null || { "$(dirname "$0")/setup" >/dev/null && break; }
done

home=$(mktemp -d)
disp=:$(((RANDOM % 400) + 500))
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

load() { awk '{print "load " $1 " " $2 " " $3}' /proc/loadavg; }
# CPU time of each of the app's threads in ns ("TID NS" lines; exact, unlike clock ticks).
thread_ns() { for t in /proc/"$apid"/task/*; do echo "${t##*/} $(cut -d' ' -f1 "$t/schedstat" 2>/dev/null)"; done; }
ticks() { awk '{print $14 + $15}' "/proc/$apid/stat"; }
cpu() { # percent of one core over $1 seconds
    local before after t0 t1
    before=$(thread_ns)
    t0=$(ticks)
    sleep "$1"
    after=$(thread_ns)
    t1=$(ticks)
    # Threads that ended meanwhile take their time with them; the process's clock ticks keep it
    # (to 10 ms), so both are shown.
    awk -v s="$1" -v ticks=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" '
        NR == FNR { was[$1] = $2; next }
        { d += $2 - ($1 in was ? was[$1] : 0) }
        END { printf "%.3f %% (%.1f ms in %d s; clock ticks: %.3f %%)", 100 * d / (s * 1e9), d / 1e6, s, 100 * ticks / (s * hz) }' \
        <(echo "$before") <(echo "$after")
}
# median, min and max of the numbers on stdin
stats() { sort -n | awk '{v[NR] = $1} END { if (!NR) exit; m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "median %d ms, range %d-%d ms", m, v[1], v[NR] }'; }

echo "first frame of the shell, $runs starts of the app (the first also starts the engine; $(load)):"
: >"$home/frames"
: >"$home/phases"
for run in $(seq "$runs"); do
    start=$(date +%s%3N)
    DISPLAY=$disp TALVIX_HOME=$home TALVIX_TRACE_START=1 "$app" 2>"$home/trace" &
    apid=$!
    for _ in $(seq 200); do
        grep -q "first frame" "$home/trace" 2>/dev/null && break
        sleep 0.05
    done
    frame=$(awk '/first frame/ {print $NF}' "$home/trace")
    echo "  run $run: $((frame - start)) ms"
    echo $((frame - start)) >>"$home/frames"
    # "talvix: at PHASE EPOCH_MS": the time from the previous mark (from the launch for the first).
    awk -v start="$start" '/^talvix: at / {print $3, $4 - start} /^talvix: first frame / {print "first-frame", $4 - start}' "$home/trace" |
        awk '{print $1, $2 - prev; prev = $2}' >>"$home/phases"
    if [ "$run" -lt "$runs" ]; then
        kill $apid
        wait $apid 2>/dev/null || true
    fi
done
echo "  all: $(stats <"$home/frames")"
if [ -s "$home/phases" ]; then
    echo "  phases (ms from the previous mark; the first from the launch):"
    for phase in $(awk '!seen[$1]++ {print $1}' "$home/phases"); do
        printf "    %-16s %s\n" "$phase" "$(awk -v p="$phase" '$1 == p {print $2}' "$home/phases" | stats)"
    done
fi

sleep 5
echo "resident memory with the shell shown: $(awk '/VmRSS/ {print $2}' "/proc/$apid/status") kB ($(load))"
echo "CPU at rest, window shown and focused: $(cpu "$rest_s") ($(load))"
# The top-level window of the app that is on screen (Qt's client-leader window has the same
# name but is never mapped).
win=$(DISPLAY=$disp xdotool search --all --onlyvisible --pid $apid --name "^Talvix Antivirus$" | head -1)
if [ -z "$win" ]; then
    echo "no window of the app on screen" >&2
    exit 1
fi
DISPLAY=$disp xdotool windowminimize "$win"
sleep 3
state=$(DISPLAY=$disp xprop -id "$win" WM_STATE | awk '/window state/ {print $3}')
echo "window state: $state"
if [ "$state" != "Iconic" ]; then
    echo "the window did not minimise" >&2
    exit 1
fi
# Let the wake-up window and any fade in flight end first.
sleep 5
echo "CPU while minimised: $(cpu "$minimised_s") ($(load))"
