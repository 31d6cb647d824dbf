#!/bin/bash
# Benchmark of konvtal against an awk script, a Python script and the floor.
#
#   bench/run.sh [-n RUNS] [-t SECONDS] [-d DIR] [SIZE[:RUNS][:SECONDSs] ...]
#
# SIZE is small, medium, large, missing, names300k, names2400k, names3m,
# names10m, names15mb or names20mb, or one of these with -future (its name file dated
# an hour ahead) or -piped (konvtal also on the name file through a pipe);
# "all" is every size, names2400k-future, names15mb-piped and
# names20mb-piped; the first three when none is given.
# SIZE:RUNS gives that size its own number of timed runs, SIZE:SECONDSs
# its own limit of one run.  -n: timed runs per program and size (5).
# -t: limit of one run in seconds (600; 120 for names3m and names10m); a
# run cut there is shown as "over N s".  -d: scratch folder for the
# workloads and outputs (${TMPDIR:-/tmp}/konvtal-bench).  The same can be
# set by BENCH_RUNS, BENCH_TIME_LIMIT and BENCH_DIR.
#
# Builds konvtal (Release, in build-bench/) and the floors, and, where
# mingw-w64 and wine are installed, KONVTAL.exe (build-bench-win/), run on
# medium and large under wine in a prefix of the benchmark's own, made
# with tests/e2e/wine-prefix and removed at the end; writes the
# workloads, checks that the peers' output files equal konvtal's, then times
# the programs in interleaved rounds, konvtal also on a name file written
# just before each run, and prints the medians, the ratios, konvtal's peak
# memory and the targets beside the figures.  It is a benchmark: a slow
# machine gives larger figures, never a failure.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build="$root/build-bench"
runs=${BENCH_RUNS:-5}
limit=${BENCH_TIME_LIMIT:-}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/konvtal-bench}

usage() {
  sed -n '2,24s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

while getopts "n:t:d:h" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    t) limit=$OPTARG ;;
    d) work=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
sizes=()
for item in "$@"; do
  if [ "$item" = all ]; then
    sizes+=(small medium large missing names300k names2400k names2400k-future
            names3m names10m names15mb-piped names20mb-piped)
  else
    sizes+=("$item")
  fi
done
[ ${#sizes[@]} -gt 0 ] || sizes=(small medium large)
for item in "${sizes[@]}"; do
  size=${item%%:*}
  case $size in
    *-future) size=${size%-future} ;;
    *-piped) size=${size%-piped} ;;
  esac
  case $size in
    small | medium | large | missing | names300k | names2400k | names3m | names10m) ;;
    names15mb | names20mb) ;;
    *) echo "run.sh: unknown size ${item%%:*}" >&2; usage ;;
  esac
done

for tool in mawk python3 g++ cmake bash /usr/bin/time; do
  command -v "$tool" >/dev/null || {
    echo "run.sh: $tool is needed (apt-get install mawk time g++ cmake python3)" >&2
    exit 1
  }
done

echo "== building konvtal (Release) and the floors"
mkdir -p "$build"
log="$build/bench-build.log"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKONVTAL_TESTS=OFF \
  >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
cmake --build "$build" --target konvtal -j8 >>"$log" 2>&1 ||
  { cat "$log" >&2; exit 1; }
g++ -std=c++17 -O2 -Wall -Wextra -o "$build/floor" "$here/floor.cc"
wine_options=()
if command -v x86_64-w64-mingw32-g++ >/dev/null && command -v wine >/dev/null; then
  echo "== building KONVTAL.exe (Release) and a wine prefix of its own"
  cmake -S "$root" -B "$build-win" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DKONVTAL_TESTS=OFF >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }
  cmake --build "$build-win" --target konvtal -j8 >>"$log" 2>&1 ||
    { cat "$log" >&2; exit 1; }
  export WINEDEBUG=-all WINEPREFIX
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/konvtal-bench-wine-XXXXXX")
  rmdir "$WINEPREFIX"
  # The server of this prefix ends, and the prefix goes, however the
  # benchmark ends (a server that ended early costs only its rows).
  trap '"$root/tests/e2e/wine-server" stop "$WINEPREFIX" 2>/dev/null' EXIT
  # One server for every run: each timed run then pays for its own
  # start-up only.
  "$root/tests/e2e/wine-server" start "$WINEPREFIX" "$build-win/KONVTAL.exe" ||
    exit 1
  wine_options=(--konvtal-exe "$build-win/KONVTAL.exe"
                --wine-run "$root/tests/e2e/wine-run")
  echo "  $(wine --version), prefix $WINEPREFIX"
else
  echo "== no wine rows: mingw-w64 (g++-mingw-w64-x86-64) or wine is missing"
fi

echo "== workloads in $work"
mkdir -p "$work"
for item in "${sizes[@]}"; do
  size=${item%%:*}
  stamp="$work/$size/.generated"
  if [ ! -f "$stamp" ] || [ "$here/gen_workload.py" -nt "$stamp" ]; then
    python3 "$here/gen_workload.py" "$size" "$work/$size"
    touch "$stamp"
  fi
  echo "  $size: $(grep -c $'\r' "$work/$size/data.asb") data lines," \
    "$(stat -c %s "$work/$size/data.asb") bytes; name file" \
    "$(grep -c $'\r' "$work/$size/navne.txt") lines," \
    "$(stat -c %s "$work/$size/navne.txt") bytes"
done

echo "== machine"
echo "  $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')," \
  "kernel $(uname -r), $(mawk -W version 2>&1 | head -n1), $(python3 --version)"
if commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null); then
  git -C "$root" diff --quiet HEAD -- src ||
    commit="$commit, with uncommitted changes in src/"
else
  commit=unknown
fi
echo "  konvtal at commit $commit"

echo "== measuring: $runs timed runs unless told"
limit_option=()
[ -z "$limit" ] || limit_option=(--limit "$limit")
python3 "$here/measure.py" --konvtal "$build/konvtal" \
  --floor "$build/floor" --bench "$here" --work "$work" \
  --runs "$runs" "${limit_option[@]}" "${wine_options[@]}" "${sizes[@]}"
