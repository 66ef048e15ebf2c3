#!/usr/bin/env bash
# Update benchmark: verify and unpack a 64 MiB archive with the update client (bench_update),
# beside `minisign -Vm` followed by `tar xzf` on the same files. Prints both medians (ms) and the
# ratio client / tools; the target is a ratio of at most 1.0.
#   bench/update/run.sh [BUILD_DIR] [RUNS]     (default: build, 7 runs)
# Needs a configured build with bench_update (cmake --build BUILD_DIR --target bench_update).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
runs="${2:-7}"
driver="$build/bench/update/bench_update"
[ -x "$driver" ] || { echo "build bench_update first: cmake --build $build --target bench_update"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A bundle of incompressible files, so that the archive itself weighs 64 MiB.
mkdir -p "$work/staging/orva-agenda/bin" "$work/staging/orva-agenda/share/data"
for i in $(seq 0 63); do
    head -c 1048576 /dev/urandom >"$work/staging/orva-agenda/share/data/blob-$i.bin"
done
printf '#!/bin/sh\n' >"$work/staging/orva-agenda/bin/orva-agenda"
tar -czf "$work/app.tar.gz" -C "$work/staging" orva-agenda
minisign -G -W -p "$work/key.pub" -s "$work/key.key" >/dev/null
minisign -S -s "$work/key.key" -m "$work/app.tar.gz" -t "version:1.2.0" >/dev/null
echo "archive: $(($(stat -c %s "$work/app.tar.gz") / 1048576)) MiB, $runs runs"

client_ms="$("$driver" "$work/key.pub" "$work/app.tar.gz.minisig" "$work/app.tar.gz" "$work" "$runs")"

tool_times=()
for i in $(seq "$runs"); do
    mkdir -p "$work/tools"
    start=$(date +%s%N)
    minisign -Vm "$work/app.tar.gz" -p "$work/key.pub" -q
    tar -xzf "$work/app.tar.gz" -C "$work/tools"
    stop=$(date +%s%N)
    tool_times+=("$(((stop - start) / 1000))")
    rm -rf "$work/tools"
done
tools_ms="$(printf '%s\n' "${tool_times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]/1000}')"

echo "update client (verify + unpack): median ${client_ms} ms"
echo "minisign -Vm + tar xzf:          median ${tools_ms} ms"
awk -v c="$client_ms" -v t="$tools_ms" 'BEGIN {printf "ratio client/tools: %.2f (target <= 1.00)\n", c / t}'
