#!/usr/bin/env bash
# Benchmarks Brindlo against a bare program of ours that does the same work straight on GTK 4 and
# WebKitGTK, and the main queue's hand-off against a raw GLib idle source. Builds what it needs
# in build-bench/, runs under Xvfb when there is no display, alternates the two programs of each
# pair run by run after one warm-up run each, and prints one markdown table of medians.
#   bench/run.sh [runs]     runs per program (default 10)
set -euo pipefail
export LC_ALL=C

root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
runs="${1:-10}"

build="$root/build-bench"
echo "building in $build ..." >&2
cmake -S "$root/bench" -B "$build" -G Ninja >/dev/null
cmake --build "$build" >/dev/null

results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT

# The same settings for both programs (the bare one reads none of the STANDIN_* ones). Under
# Xvfb's software rendering WebKit may paint nothing unless compositing is off.
export STANDIN_EXTENSION_STATE=disabled STANDIN_OS_VERSION=14.0.0 WEBKIT_DISABLE_COMPOSITING_MODE=1
unset STANDIN_TRACE STANDIN_SHOW_PREFERENCES

# run NAME PROGRAM [ARGUMENT...]: runs the program as a fresh process, with the moment just
# before its exec in BENCH_EXEC_REALTIME, and adds its line of figures to $results/NAME.
run() {
  local name="$1"
  shift
  if ! (export BENCH_EXEC_REALTIME="$EPOCHREALTIME" && exec "$@") >>"$results/$name" 2>"$results/last-errors"; then
    echo "$* failed:" >&2
    tail -n 20 "$results/last-errors" >&2
    exit 1
  fi
}

# alternate NAME-A NAME-B COMMAND-A -- COMMAND-B: one warm-up run each, then $runs runs each,
# A and B in turn, A first in odd rounds and B first in even ones.
alternate() {
  local a="$1" b="$2"
  shift 2
  local -a command_a=() command_b=()
  while [ "$1" != "--" ]; do command_a+=("$1"); shift; done
  shift
  command_b=("$@")
  run warm-up "${command_a[@]}"
  run warm-up "${command_b[@]}"
  for ((round = 1; round <= runs; round++)); do
    echo "  $a and $b: round $round of $runs" >&2
    if ((round % 2)); then
      run "$a" "${command_a[@]}"
      run "$b" "${command_b[@]}"
    else
      run "$b" "${command_b[@]}"
      run "$a" "${command_a[@]}"
    fi
  done
}

echo "start, memory and messages:" >&2
alternate brindlo bare "$build/brindlo-probe" -- "$build/bare-webkit"
echo "main-queue hand-off:" >&2
alternate main-queue idle "$build/main-queue-handoff" main-queue -- "$build/main-queue-handoff" idle

# values NAME KEY [MINUS-KEY] [DIVISOR]: KEY's value (less MINUS-KEY's, over DIVISOR) in each run
# of NAME, one a line, in run order.
values() {
  awk -v key="$2" -v minus="${3:-}" -v divisor="${4:-1}" '{
    delete v
    for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
    if (!(key in v) || (minus != "" && !(minus in v))) exit 1
    print (v[key] - (minus == "" ? 0 : v[minus])) / divisor
  }' "$results/$1"
}

# The median, first and third quartile of the numbers on standard input.
quartiles() {
  sort -g | awk '{ x[NR] = $1 }
    function q(f,   p, i) { p = 1 + f * (NR - 1); i = int(p); return x[i] + (p - i) * (x[i + 1] - x[i]) }
    END { print q(0.5), q(0.25), q(0.75) }'
}

# row LABEL DIGITS TARGET FILE-A FILE-B: a table row from the values of A and B (files of one
# value a line, run by run; an empty file is a figure that side does not have). TARGET is
# "<= x", ">= x" or "" (none). The ratio is of the medians; beside it the quartiles of the
# run-by-run ratios, the noise. A target missed by the ratio of medians but within those
# quartiles counts as met within noise.
row() {
  local label="$1" digits="$2" target="$3" file_a="$4" file_b="$5"
  local a="" b="" ratio="" ratios="" met=""
  if [ -s "$file_a" ]; then read -r a _ _ < <(quartiles <"$file_a"); fi
  if [ -s "$file_b" ]; then read -r b _ _ < <(quartiles <"$file_b"); fi
  if [ -n "$a" ] && [ -n "$b" ]; then
    ratio="$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')"
    ratios="$(paste "$file_a" "$file_b" | awk '{ print $1 / $2 }' | quartiles |
      awk '{ printf "%.2f–%.2f", $2, $3 }')"
    if [ -n "$target" ]; then
      met="$(awk -v r="$ratio" -v t="${target#* }" -v op="${target%% *}" -v range="$ratios" 'BEGIN {
        split(range, q, "–")
        if (op == "<=") print (r <= t ? "yes" : (q[1] <= t ? "within noise" : "no"))
        else print (r >= t ? "yes" : (q[2] >= t ? "within noise" : "no"))
      }')"
    fi
  fi
  awk -v label="$label" -v digits="$digits" -v a="$a" -v b="$b" -v ratio="$ratio" -v ratios="$ratios" \
    -v target="$target" -v met="$met" 'BEGIN {
      format = "%." digits "f"
      printf "| %s | %s | %s | %s | %s | %s |\n", label, (a == "" ? "—" : sprintf(format, a)),
        (b == "" ? "—" : sprintf(format, b)), (ratio == "" ? "—" : ratio " (" ratios ")"),
        (target == "" ? "—" : target), (met == "" ? "—" : met)
    }'
}

# column NAME KEY [MINUS-KEY] [DIVISOR]: the values into a file of their own, for row; the file
# is empty when NAME's runs do not have KEY.
column() {
  local file="$results/column-$1-$2-${3:-}"
  values "$@" >"$file" 2>/dev/null || : >"$file"
  echo "$file"
}

# step LABEL FROM TO: the milliseconds from one mark to the next in both programs' runs.
step() {
  row "· $1" 1 "" "$(column brindlo "$3" "$2")" "$(column bare "$3" "$2")"
}

echo
echo "Medians of $runs runs each, alternated after a warm-up. Ratio: Brindlo (or the main queue) over the bare"
echo "program (or the idle source), with the quartiles of the run-by-run ratios in brackets. Start-up steps in ms."
echo
echo "| Figure | Brindlo / main queue | bare / idle source | Ratio (run-by-run q1–q3) | Target | Met |"
echo "|---|---|---|---|---|---|"
row "Start to the page showing its state (ms)" 1 "<= 1.00" "$(column brindlo shown_ms)" "$(column bare shown_ms)"
step "exec to main(): loading the libraries" "" main_ms
step "main() to gtk_init() done" main_ms gtk_ms
step "gtk_init() done to web view made" gtk_ms view_ms
step "web view made to window shown, load begun" view_ms presented_ms
step "main() to the main loop's first turn: gtk_init, layout, web view, window, load begun" main_ms loop_ms
step "first turn to load started: web process up" loop_ms started_ms
step "load started to committed: Main.html served" started_ms committed_ms
step "committed to load finished: style, script, picture" committed_ms finished_ms
step "state asked (by Brindlo's load-finished handler) to answered, on the stand-in's thread" asked_ms answered_ms
step "answered to state shown: main queue, show(), read back" answered_ms shown_ms
step "load finished to state shown" finished_ms shown_ms
row "Peak memory of the UI process when the state shows (MiB)" 1 "<= 1.02" \
  "$(column brindlo hwm_kb "" 1024)" "$(column bare hwm_kb "" 1024)"
row "Messages to \"controller\", first post to last handled (µs per message)" 1 "<= 1.20" \
  "$(column brindlo message_us)" "$(column bare message_us)"
row "One message, an array of length 10,000,000 holding nothing: longest main-loop stall (ms)" 1 "<= 2.00" \
  "$(column brindlo stall_ms)" "$(column bare stall_ms)"
row "Hand-off latency p50, idle main loop (µs)" 1 "<= 1.00" "$(column main-queue p50_us)" "$(column idle p50_us)"
row "Hand-off latency p99, idle main loop (µs)" 1 "" "$(column main-queue p99_us)" "$(column idle p99_us)"
row "Burst of 1,000,000 posts drained (million blocks/s)" 3 ">= 10" \
  "$(column main-queue burst_per_s "" 1000000)" "$(column idle burst_per_s "" 1000000)"
