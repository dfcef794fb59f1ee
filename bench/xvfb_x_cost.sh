#!/usr/bin/env bash
# What the app and the X server spend together while the window repaints, on a fresh virtual X
# display (1920x1080, the xcb platform, a window manager), for comparing ways frames reach X (such
# as QT_XCB_NO_MITSHM=1, which the app inherits from this script's environment). After SETTLE_S on
# the start page, one of:
#   switch  clicks through the eleven pages of the sidebar, ROUNDS times, one click each 0.8 s
#   resize  sizes the window 1400x900, 1240x800, 1600x1000, 1000x660, 1240x800, ROUNDS times
#   rest    leaves the window alone for REST_S
# and prints "xvfb_x_cost|ACTION page N|app_cpu_percent|..." and "...|x_cpu_percent|..." lines: the
# app's CPU (every thread) and that of Xvfb, as a percent of one core over the wall time taken.
#
# usage: bench/xvfb_x_cost.sh BUILD ACTION [START_PAGE]
# env:   BENCH_CORE (the app's cores, default 7), BENCH_X_CORES (Xvfb's and the window manager's,
#        default every other core), SETTLE_S (10), ROUNDS (2), REST_S (30)
# Run it inside a network namespace of its own: the app starts the demo engine on its fixed port.
set -euo pipefail
build=$(realpath "$1")
action=$2
page=${3:-0}
core=${BENCH_CORE:-7}
x_cores=${BENCH_X_CORES:-$(seq 0 $(($(nproc) - 1)) | grep -vxF -f <(echo "$core" | tr ',' '\n') | paste -sd,)}
settle_s=${SETTLE_S:-10}
rounds=${ROUNDS:-2}
rest_s=${REST_S:-30}

home=$(mktemp -d)
xpid="" wmpid="" buspid="" pid=""
stop() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; fi
    if [ -f "$home/agent.pid" ]; then kill "$(cat "$home/agent.pid")" 2>/dev/null || true; fi
    for p in $wmpid $buspid; do kill "$p" 2>/dev/null || true; done
    if [ -n "$xpid" ]; then kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null || true; fi
    rm -rf "$home"
}
trap stop EXIT

mkfifo "$home/display"
taskset -c "$x_cores" Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$home/display" >/dev/null 2>&1 &
xpid=$!
num=""
read -r -t 30 num <"$home/display" || true
[ -n "$num" ] || { echo "# Xvfb did not start"; exit 1; }
export DISPLAY=:$num
taskset -c "$x_cores" openbox >/dev/null 2>&1 &
wmpid=$!
bus=$(taskset -c "$x_cores" dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
buspid=${bus##*$'\n'}
sleep 0.5

QT_QPA_PLATFORM=xcb TALVIX_HOME=$home TALVIX_START_PAGE=$page taskset -c "$core" "$build/talvix_antivirus" >/dev/null 2>&1 &
pid=$!
win=""
for _ in $(seq 600); do
    win=$(xdotool search --all --onlyvisible --pid "$pid" --name "^Talvix Antivirus$" 2>/dev/null | head -1 || true)
    [ -n "$win" ] && break
    sleep 0.1
done
[ -n "$win" ] || { echo "# no window on screen"; exit 1; }
xdotool windowactivate "$win" 2>/dev/null || true
sleep "$settle_s"

# Each thread's CPU time in ns ("TID NS"): threads that end meanwhile take theirs with them, so
# only what the threads alive at the end spent is added up.
thread_ns() { for t in /proc/"$1"/task/*; do echo "${t##*/} $(cut -d' ' -f1 "$t/schedstat" 2>/dev/null)"; done; }
spent() { awk 'NR == FNR { was[$1] = $2; next } { d += $2 - ($1 in was ? was[$1] : 0) } END { printf "%d", d }' <(echo "$1") <(echo "$2"); }

app0=$(thread_ns "$pid")
x0=$(thread_ns "$xpid")
t0=$(date +%s%N)
case $action in
switch)
    # The sidebar's rows from the window's top left, in logical pixels, Protection first.
    for _ in $(seq "$rounds"); do
        for row in 1 2 3 4 5 6 7 8 9 10 0; do
            xdotool mousemove --window "$win" 108 $((152 + 48 * row)) click 1
            sleep 0.8
        done
    done
    ;;
resize)
    for _ in $(seq "$rounds"); do
        for size in "1400 900" "1240 800" "1600 1000" "1000 660" "1240 800"; do
            # shellcheck disable=SC2086
            xdotool windowsize "$win" $size
            sleep 0.8
        done
    done
    ;;
rest) sleep "$rest_s" ;;
*) echo "# unknown action $action"; exit 1 ;;
esac
app1=$(thread_ns "$pid")
x1=$(thread_ns "$xpid")
t1=$(date +%s%N)
wall=$((t1 - t0))
awk -v a="$(spent "$app0" "$app1")" -v x="$(spent "$x0" "$x1")" -v t="$wall" -v c="$action page $page" 'BEGIN {
    printf "xvfb_x_cost|%s|app_cpu_percent|%.3f|%%\n", c, 100 * a / t
    printf "xvfb_x_cost|%s|x_cpu_percent|%.3f|%%\n", c, 100 * x / t }'
