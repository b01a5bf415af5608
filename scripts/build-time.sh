#!/usr/bin/env bash
# Measures a clean build of the whole tree (program, tools, tests, benches):
#   scripts/build-time.sh [JOBS [CMAKE_ARGS...]]   (default: every core)
# Configures a scratch folder the way scripts/build.sh does, builds it with
# JOBS parallel jobs and ccache off, then prints wall and CPU time, the sum of
# the compile and link jobs by part of the tree, and the ten slowest targets
# from .ninja_log. The scratch folder is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${1:-$(nproc)}"
[ $# -gt 0 ] && shift
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/orlix6-buildtime.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT INT TERM
export CCACHE_DISABLE=1

TIMEFORMAT='%R %U %S'
{ time cmake -S . -B "$SCRATCH" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLIX_WERROR=ON "$@" \
  >"$SCRATCH/configure.log" 2>&1; } 2>"$SCRATCH/configure.time"
{ time cmake --build "$SCRATCH" -- -j"$JOBS" --quiet; } 2>"$SCRATCH/build.time"

read -r cw _ _ <"$SCRATCH/configure.time"
read -r bw bu bs < <(tail -n 1 "$SCRATCH/build.time")
awk -v j="$JOBS" -v cw="$cw" -v bw="$bw" -v bu="$bu" -v bs="$bs" 'BEGIN {
  printf "jobs: %s\nconfigure: %.0f s wall\n", j, cw
  printf "build: %d min %02d s wall, %.0f s user + %.0f s system CPU\n", bw / 60, bw % 60, bu, bs
}'
# .ninja_log (v5): start end mtime output hash, times in ms; the last entry of
# an output counts. A job with several outputs (moc's stamp and its sources)
# has a line per output: it counts once.
awk -F'\t' '!/^#/ && !seen[$1 FS $2 FS $5]++ { d[$4] = ($2 - $1) / 1000 }
  END {
    for (o in d) {
      kind = (o ~ /\.o$/) ? "compile" : (o ~ /\.a$/) ? "archive" : (o ~ /_autogen/) ? "moc" : "link"
      part = (o ~ /^tests\//) ? "tests" : (o ~ /^(bench\/|bin\/bench-)/) ? "benches" : "program"
      sum[kind " " part] += d[o]
    }
    for (k in sum) printf "sum of %s jobs: %.0f s\n", k, sum[k] | "sort"
  }' "$SCRATCH/.ninja_log"
echo "slowest targets (s):"
awk -F'\t' '!/^#/ && !seen[$1 FS $2 FS $5]++ { d[$4] = ($2 - $1) / 1000 } END { for (o in d) printf "%8.1f  %s\n", d[o], o }' \
  "$SCRATCH/.ninja_log" | sort -rn | head -n 10
