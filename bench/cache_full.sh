#!/usr/bin/env bash
# Cache mode into a full cache against cache mode into an empty one, and against direct
# mode, for albums of 200 and of 2,000 pictures of 20 KB on loopback (the simulator serves
# catalogue, pages and pictures). Each round runs the four sides one after the other, each
# into an emptied folder after a `sync`; the cache is prepared before its side starts, so
# the preparation is not timed:
#   empty  the cache folder removed (every picture a miss, stored);
#   full   512 MiB of 16 KiB entries older than anything the run stores (32,768 files,
#          hard links to one template, so that a round's evictions never touch the
#          template), with the cache's journal of them (a copy: the run appends to it);
#   killed the same, after a killed run: 16 temporary files it left in the folder of
#          entries under way, which make the run sweep them and compare the journal with
#          the folder's names;
#   direct no cache.
# Prints medians with the spread (min–max) in seconds and the ratios, and how many of the
# album's pictures each cached side left in the cache (the cache's thread copies them beside
# the downloads, and the end of the process drops the copies not made by then).
#
#   bench/cache_full.sh            # RUNS=7 by default
#   RUNS=3 bench/cache_full.sh
#
# Environment: RUNS, BENCH_BUILD_DIR (default build-bench-release), JOBS (build jobs),
# BIN_DIR (programs built already, for instance those of an earlier commit: no build).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BENCH_BUILD_DIR:-$ROOT/build-bench-release}"
RUNS="${RUNS:-7}"
JOBS="${JOBS:-2}"
source "$ROOT/scripts/common.sh"

BIN="${BIN_DIR:-$BUILD/bin}"
if [[ -z "${BIN_DIR:-}" ]]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEYKA_BUILD_GUI=OFF \
        -DVEYKA_BUILD_TESTS=OFF >/dev/null
    cmake --build "$BUILD" -j"$JOBS" --target veyka-album veyka-site-sim >/dev/null
fi

WORK="$(mktemp -d /tmp/veyka-cache-bench.XXXXXX)"
SITE_PID=""
cleanup() {
    [[ -n "$SITE_PID" ]] && kill "$SITE_PID" 2>/dev/null && wait "$SITE_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

python3 - "$WORK" <<'PY'
import os, sys
work = sys.argv[1]
for account, count in (("a200", 200), ("a2000", 2000)):
    folder = os.path.join(work, "data", account, "album")
    os.makedirs(folder)
    for i in range(1, count + 1):
        with open(os.path.join(folder, "%05d.jpg" % i), "wb") as f:
            f.write(os.urandom(20 * 1024))
template = os.path.join(work, "template")
os.makedirs(template)
block = os.urandom(16 * 1024)
with open(os.path.join(work, "journal"), "w") as journal:
    for n in range(512 * 1024 // 16):
        path = os.path.join(template, "%064x" % n)
        with open(path, "wb") as f:
            f.write(block)
        os.utime(path, (1000000000, 1000000000))
        journal.write("%064x %d\n" % (n, len(block)))
PY

start_site_sim "$WORK/sim.log" "$BIN/veyka-site-sim" --port 0 --root "$WORK/data" ||
    { cat "$WORK/sim.log"; exit 1; }
SIM=$SITE_HOST

mkdir -p "$WORK/app"
cp "$BIN/veyka-album" "$WORK/app/"
CACHE="$WORK/app/tmp/cache"

prepare() {
    rm -rf "$CACHE" "$WORK/out"
    mkdir -p "$WORK/out"
    if [[ "$1" == full || "$1" == killed ]]; then
        mkdir -p "$(dirname "$CACHE")"
        cp -al "$WORK/template" "$CACHE"
        cp "$WORK/journal" "$CACHE/index"
    fi
    if [[ "$1" == killed ]]; then
        # What killed runs leave: temporary files that nobody holds any more.
        mkdir -p "$CACHE/partial"
        for n in $(seq 16); do
            head -c 20480 /dev/urandom >"$CACHE/partial/$(printf "%064x.part-b%05d" $((900000 + n)) "$n")"
        done
    fi
    sync
}

# Seconds that one side takes.
timed() {
    local start end
    start=$(date +%s%N)
    "$WORK/app/veyka-album" --site "$SIM" --skip-downloaded off --numbering on -q -j 1 \
        --out "$WORK/out/" "$@" >/dev/null
    end=$(date +%s%N)
    echo "$(((end - start) / 1000))"
}

declare -A times kept
for account in a200 a2000; do
    for side in empty full killed direct; do times[$account.$side]="" kept[$account.$side]=""; done
done
for round in $(seq "$RUNS"); do
    for account in a200 a2000; do
        for side in empty full killed direct; do
            prepare "$side"
            mode=cached
            [[ "$side" == direct ]] && mode=direct
            times[$account.$side]+="$(timed --mode "$mode" "$account") "
            if [[ "$side" != direct ]]; then
                kept[$account.$side]+="$(find "$CACHE" -maxdepth 1 -newer "$WORK/journal" \
                    -name "$(printf '?%.0s' $(seq 64))" | wc -l) "
            fi
            [[ $(find "$WORK/out" -name '*.jpg' | wc -l) -eq ${account#a} ]] ||
                { echo "$account $side saved the wrong number of pictures" >&2; exit 1; }
            if [[ "$side" == killed ]]; then
                left=$(find "$CACHE" -name '*.part-*' | wc -l)
                ((left == 0)) || echo "round $round $account: $left stale temporary files left" >&2
            fi
        done
    done
    echo "round $round done" >&2
done

python3 - "$RUNS" <<PY
import statistics, sys
t = {}
$(for k in "${!times[@]}"; do echo "t['$k'] = [int(x) / 1e6 for x in '${times[$k]}'.split()]"; done)
kept = {}
$(for k in "${!kept[@]}"; do echo "kept['$k'] = [int(x) for x in '${kept[$k]}'.split()]"; done)
print("| album | empty cache, s | full cache, s | full after a kill, s | direct, s | full / empty"
      " | after a kill / empty | empty / direct |")
print("|---|---|---|---|---|---|---|---|")
for account in ("a200", "a2000"):
    def cell(side):
        v = t[account + "." + side]
        return "%.3f (%.3f–%.3f)" % (statistics.median(v), min(v), max(v))
    e, f, k, d = (statistics.median(t[account + "." + s])
                  for s in ("empty", "full", "killed", "direct"))
    print("| %s pictures | %s | %s | %s | %s | %.2f | %.2f | %.2f |"
          % (account[1:], cell("empty"), cell("full"), cell("killed"), cell("direct"), f / e,
             k / e, e / d))
print()
print("| album | pictures kept in the cache: empty | full | full after a kill |")
print("|---|---|---|---|")
for account in ("a200", "a2000"):
    def count(side):
        v = kept[account + "." + side]
        return "%d (%d–%d)" % (statistics.median(v), min(v), max(v))
    print("| %s pictures | %s | %s | %s |" % (account[1:], count("empty"), count("full"),
                                             count("killed")))
PY
