#!/usr/bin/env bash
# The release app as a user runs it: each page alone on a fresh virtual X display (1920x1080, the
# xcb platform, a window manager), started on that page with a fresh data folder, and Transmission-Qt
# measured the same way beside it. For each: PSS, RSS and private memory after SETTLE_S, CPU over
# SHOWN_S with the window shown and focused, CPU over HIDDEN_S minimised (the window unmapped).
# Then the dashboard's first painted frame from process start (median of STARTS, with the median end
# of each start-up phase the app traces), and 20 cycles
# through every page (app_memory_bench on the same display).
#
# usage: bench/xvfb_pages.sh BUILD [PAGE...]   (PAGE: a name below or "transmission", "start", "cycles")
# env:   BENCH_CORE (the cores the measured process runs on: one, default 7, or a list such as 4,5),
#        BENCH_X_CORES (Xvfb's and the window manager's, default every other core), SETTLE_S (10),
#        SHOWN_S (30), HIDDEN_S (60), STARTS (10)
# Prints "xvfb_pages|CASE|FIGURE|VALUE|UNIT" lines for bench/run, and the machine's load as comments.
# The engine the app starts is not counted. PSS divides Qt's shared pages among every process that
# maps them, so it reads low while other Qt programs run on the machine: private memory does not.
set -euo pipefail
build=$(realpath "$1")
shift
root=$(cd "$(dirname "$0")/.." && pwd)
app=$build/talvix_antivirus
core=${BENCH_CORE:-7}
x_cores=${BENCH_X_CORES:-$(seq 0 $(($(nproc) - 1)) | grep -vxF -f <(echo "$core" | tr ',' '\n') | paste -sd,)}
settle_s=${SETTLE_S:-10}
shown_s=${SHOWN_S:-30}
hidden_s=${HIDDEN_S:-60}
starts=${STARTS:-10}

for tool in Xvfb openbox xdotool xprop transmission-qt jq dbus-daemon; do
    command -v "$tool" >/dev/null || { "$root/bench/setup" >/dev/null && break; }
done

# name:start page, in the sidebar's order
all_pages="dashboard:0 scan:1 internet:2 privacy:3 smart_home:4 cleanup:5 performance:6 threats:7
quarantine:8 recovery:9 settings:10 account:99"
wanted=("$@")
want() { [ ${#wanted[@]} -eq 0 ] || printf '%s\n' "${wanted[@]}" | grep -qx "$1"; }

out() { echo "xvfb_pages|$1|$2|$3|${4:-}"; }
note() { echo "# $* (load $(cut -d' ' -f1-3 /proc/loadavg))"; }

xpid="" wmpid="" buspid="" pid="" home=""
stop_display() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; fi
    if [ -n "$home" ] && [ -f "$home/agent.pid" ]; then kill "$(cat "$home/agent.pid")" 2>/dev/null || true; fi
    if [ -n "$wmpid" ]; then kill "$wmpid" 2>/dev/null || true; fi
    if [ -n "$buspid" ]; then kill "$buspid" 2>/dev/null || true; fi
    if [ -n "$xpid" ]; then kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null || true; fi
    if [ -n "$home" ]; then rm -rf "$home"; fi
    xpid="" wmpid="" buspid="" pid="" home=""
    return 0
}
trap stop_display EXIT

# A fresh display with a window manager and a session bus, as a desktop session has (without a bus
# libdbus forks at every start to look for one to launch, which no user's session pays), and a
# fresh data folder.
start_display() {
    home=$(mktemp -d)
    # Xvfb picks a free display itself: displays that others start meanwhile are never shared.
    mkfifo "$home/display"
    taskset -c "$x_cores" Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$home/display" >/dev/null 2>&1 &
    xpid=$!
    local num=""
    read -r -t 30 num <"$home/display" || true
    [ -n "$num" ] || { echo "# Xvfb did not start"; exit 1; }
    disp=:$num
    DISPLAY=$disp taskset -c "$x_cores" openbox >/dev/null 2>&1 &
    wmpid=$!
    local bus
    bus=$(taskset -c "$x_cores" dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1) ||
        { echo "# no session bus"; exit 1; }
    export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
    buspid=${bus##*$'\n'}
    sleep 0.5
}

# CPU time of the process's threads in ns ("TID NS"; exact, unlike clock ticks).
thread_ns() { for t in /proc/"$pid"/task/*; do echo "${t##*/} $(cut -d' ' -f1 "$t/schedstat" 2>/dev/null)"; done; }
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
# Percent of one core over $1 s: the threads' own time, or the clock ticks when threads that
# ended meanwhile took more with them.
cpu() {
    local before after t0 t1
    before=$(thread_ns)
    t0=$(ticks)
    sleep "$1"
    after=$(thread_ns)
    t1=$(ticks)
    awk -v s="$1" -v ticks=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" '
        NR == FNR { was[$1] = $2; next }
        { d += $2 - ($1 in was ? was[$1] : 0) }
        END { p = 100 * d / (s * 1e9); t = 100 * ticks / (s * hz); printf "%.3f", (t > p + 100 / (s * hz)) ? t : p }' \
        <(echo "$before") <(echo "$after")
}
memory() { awk -v f="$1" '$1 == f ":" {printf "%.1f", $2 / 1024}' "/proc/$pid/smaps_rollup"; }
private() { awk '$1 == "Private_Clean:" || $1 == "Private_Dirty:" {s += $2} END {printf "%.1f", s / 1024}' "/proc/$pid/smaps_rollup"; }

# The program's top-level window on screen: $1 is its title.
window_of() {
    local w=""
    for _ in $(seq 600); do # a loaded machine may take many seconds
        w=$(DISPLAY=$disp xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null | head -1 || true)
        [ -n "$w" ] && break
        sleep 0.1
    done
    echo "$w"
}

# The figures of one program already started as $pid: $1 the case, $2 its window's title.
measure() {
    local name=$1 title=$2 win state
    win=$(window_of "$title")
    [ -n "$win" ] || { echo "# $name: no window on screen"; out "$name" failed 1; return; }
    DISPLAY=$disp xdotool windowactivate "$win" 2>/dev/null || true
    sleep "$settle_s"
    note "$name: settled"
    out "$name" pss_mb "$(memory Pss)" MB
    out "$name" rss_mb "$(memory Rss)" MB
    out "$name" private_mb "$(private)" MB
    out "$name" cpu_shown_percent "$(cpu "$shown_s")" %
    note "$name: shown"
    DISPLAY=$disp xdotool windowminimize "$win"
    for _ in $(seq 50); do
        state=$(DISPLAY=$disp xprop -id "$win" WM_STATE 2>/dev/null | awk '/window state/ {print $3}')
        [ "$state" = Iconic ] && break
        sleep 0.1
    done
    [ "$state" = Iconic ] || { echo "# $name: the window did not minimise"; out "$name" failed 1; return; }
    sleep 5 # the wake-up window and any fade in flight end first
    out "$name" cpu_minimised_percent "$(cpu "$hidden_s")" %
    note "$name: minimised"
}

declare -A pss
for entry in transmission:- $all_pages; do
    name=${entry%%:*} page=${entry#*:}
    want "$name" || continue
    start_display
    if [ "$name" = transmission ]; then
        mkdir -p "$home/config" "$home/downloads"
        # Its own session (no remote daemon), its own folder: nothing from earlier runs.
        HOME=$home DISPLAY=$disp QT_QPA_PLATFORM=xcb taskset -c "$core" transmission-qt -g "$home/config" >/dev/null 2>&1 &
        pid=$!
        measure "$name" "^Transmission$"
    else
        DISPLAY=$disp QT_QPA_PLATFORM=xcb TALVIX_HOME=$home TALVIX_START_PAGE=$page \
            taskset -c "$core" "$app" >/dev/null 2>&1 &
        pid=$!
        measure "$name" "^Talvix Antivirus$"
    fi
    stop_display
done

if want start; then
    start_display
    : >"$home/frames"
    : >"$home/phases"
    for _ in $(seq "$starts"); do
        begin=$(date +%s%3N)
        DISPLAY=$disp QT_QPA_PLATFORM=xcb TALVIX_HOME=$home TALVIX_TRACE_START=1 \
            taskset -c "$core" "$app" 2>"$home/trace" >/dev/null &
        pid=$!
        for _ in $(seq 200); do
            grep -q "first frame" "$home/trace" 2>/dev/null && break
            sleep 0.02
        done
        frame=$(awk '/first frame/ {print $NF}' "$home/trace")
        [ -n "$frame" ] && echo $((frame - begin)) >>"$home/frames"
        # Where the time goes: each start-up phase's end from process start ("at PHASE MS").
        awk -v b="$begin" '$2 == "at" {print $3, $4 - b}' "$home/trace" >>"$home/phases"
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null || true
        [ -f "$home/agent.pid" ] && kill "$(cat "$home/agent.pid")" 2>/dev/null && rm -f "$home/agent.pid"
        pid=""
    done
    note "dashboard first frame: $(sort -n "$home/frames" | paste -sd' ') ms"
    phases=""
    for phase in $(awk '!seen[$1]++ {print $1}' "$home/phases"); do
        phases+="${phases:+, }$phase $(awk -v p="$phase" '$1 == p {print $2}' "$home/phases" | sort -n |
            awk '{v[NR] = $1} END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')"
    done
    note "dashboard first frame, each start-up phase's median end from process start (ms): $phases"
    out "dashboard first frame" median_ms "$(sort -n "$home/frames" | awk '{v[NR] = $1} END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')" ms
    stop_display
fi

if want cycles; then
    start_display
    json=$home/cycles.json
    DISPLAY=$disp QT_QPA_PLATFORM=xcb TALVIX_HOME=$home taskset -c "$core" "$build/bench/app_memory_bench" \
        --benchmark_filter='^BM_MemoryPageCycles/' --benchmark_out="$json" --benchmark_out_format=json >/dev/null 2>&1 ||
        out "page cycles" failed 1
    for f in first_pss_mb first_rss_mb last_pss_mb last_rss_mb growth_pss_mb growth_rss_mb; do
        out "page cycles" "$f" "$(jq -r ".benchmarks[0].$f" "$json" | awk '{printf "%.1f", $1}')" MB
    done
    note "page cycles"
    stop_display
fi
