#!/usr/bin/env bash
# Whole-program comparisons of veyka-album against real peers on loopback.
#
# Builds in Release (its own build folder), makes the data once, serves the pictures with
# nginx from the same folder tree that veyka-site-sim reads for the catalogue (the
# simulator's picture addresses point at nginx, so the web server measured is a real one
# and the same for both sides), runs each pair side by side RUNS times and prints a table
# of medians and ratios.
#
#   bench/compare.sh            # RUNS=5 by default
#   RUNS=3 bench/compare.sh
#   CASES=parallel bench/compare.sh   # only the parallel and latency table
#   CASES=loop bench/compare.sh       # job counts, album pages, peak threads and memory
#   CASES=albums bench/compare.sh     # 2,000 albums of one picture at -j 1 and -j 16
#
# Environment: RUNS, CASES (all, parallel, loop or albums), BENCH_BUILD_DIR (default
# build-bench-release), BENCH_DATA (default /tmp/veyka-bench-data; kept between runs), JOBS
# (build jobs, default 2).
#
# Beyond the project's packages it installs (apt-get) what the peers need: nginx-light,
# wget, curl, aria2 (aria2c is only a peer of this script, not a need of the project),
# time, jq and python3.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BENCH_BUILD_DIR:-$ROOT/build-bench-release}"
DATA="${BENCH_DATA:-/tmp/veyka-bench-data}"
RUNS="${RUNS:-5}"
JOBS="${JOBS:-2}"
CASES="${CASES:-all}"

# --- what the comparison needs beyond the project's own packages -------------------------
source "$ROOT/scripts/common.sh"
install_packages
extra=()
# nginx-light, or any other Debian nginx already there: the same program.
command -v nginx >/dev/null || [[ -x /usr/sbin/nginx ]] || extra+=(nginx-light)
for pkg in wget curl aria2 time jq python3; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
        extra+=("$pkg")
done
if ((${#extra[@]})); then
    sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
        "${extra[@]}"
fi
NGINX="$(command -v nginx || echo /usr/sbin/nginx)"

# --- build ----------------------------------------------------------------------------------
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEYKA_BUILD_GUI=OFF \
    -DVEYKA_BUILD_TESTS=OFF -DVEYKA_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target veyka-album veyka-site-sim thumbnail_bench

# --- data -----------------------------------------------------------------------------------
# Accounts of the folder tree, random bytes (neither side looks into the pictures). The
# first set: small (2,000 pictures of 20 KB), big (20 of 5 MB), many (500 albums of one
# picture each), huge (one album of 10,000 pictures of 2 KB). The set of the loop cases
# (bench/compare_loop.sh): six (one album of 600 pictures of 16 KB), hundred (100 albums of
# 10 pictures of 16 KB), solo (2,000 albums of one 20 KB picture), two (2 albums of 50
# pictures of 4 KB), twohundred (200 albums of 2 pictures of 4 KB). Each set is made once,
# marked done by its own file.
make_data() {  # make_data first|loop
    python3 - "$DATA" "$1" <<'PY'
import os, sys
root, which = sys.argv[1], sys.argv[2]
def album(account, name, count, size):
    folder = os.path.join(root, account, name)
    os.makedirs(folder, exist_ok=True)
    for i in range(1, count + 1):
        with open(os.path.join(folder, "%05d.jpg" % i), "wb") as f:
            f.write(os.urandom(size))
def albums(account, albums, count, size):
    for n in range(1, albums + 1):
        album(account, "album%04d" % n, count, size)
if which == "first":
    album("small", "album", 2000, 20 * 1024)
    album("big", "album", 20, 5 * 1024 * 1024)
    for n in range(1, 501):
        album("many", "album%03d" % n, 1, 1024)
    album("huge", "album", 10000, 2048)
else:
    album("six", "album", 600, 16 * 1024)
    albums("hundred", 100, 10, 16 * 1024)
    albums("solo", 2000, 1, 20 * 1024)
    albums("two", 2, 50, 4096)
    albums("twohundred", 200, 2, 4096)
PY
}
if [[ ! -f "$DATA/.complete" ]]; then
    echo "Making the data in $DATA ..."
    rm -rf "$DATA"
    make_data first
    touch "$DATA/.complete"
fi
if [[ ! -f "$DATA/.complete-loop" ]]; then
    echo "Making the data of the loop cases in $DATA ..."
    rm -rf "$DATA/six" "$DATA/hundred" "$DATA/solo" "$DATA/two" "$DATA/twohundred"
    make_data loop
    touch "$DATA/.complete-loop"
fi
# nginx's workers run as an unprivileged user and must read the tree.
chmod -R a+rX "$DATA"

WORK="$(mktemp -d /tmp/veyka-compare.XXXXXX)"
chmod 755 "$WORK"
SIM_PID=""
SIM2_PID=""
SIM10_PID=""
cleanup() {
    [[ -n "$SIM10_PID" ]] && kill "$SIM10_PID" 2>/dev/null && wait "$SIM10_PID" 2>/dev/null
    [[ -n "$SIM_PID" ]] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
    [[ -n "$SIM2_PID" ]] && kill "$SIM2_PID" 2>/dev/null && wait "$SIM2_PID" 2>/dev/null
    [[ -f "$WORK/nginx.pid" ]] && kill "$(cat "$WORK/nginx.pid")" 2>/dev/null
    [[ -f "$WORK/proxy.pid" ]] && kill "$(cat "$WORK/proxy.pid")" 2>/dev/null
    sleep 0.2
    rm -rf "$WORK"
}
trap cleanup EXIT

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# --- nginx: a configuration of its own in the work folder -----------------------------------
NGINX_PORT="$(free_port)"
mkdir -p "$WORK/nginx-tmp"
cat >"$WORK/nginx.conf" <<EOF
worker_processes 1;
pid $WORK/nginx.pid;
error_log $WORK/nginx-error.log warn;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $WORK/nginx-tmp/body;
    proxy_temp_path $WORK/nginx-tmp/proxy;
    fastcgi_temp_path $WORK/nginx-tmp/fastcgi;
    uwsgi_temp_path $WORK/nginx-tmp/uwsgi;
    scgi_temp_path $WORK/nginx-tmp/scgi;
    types { image/jpeg jpg; }
    sendfile on;
    tcp_nopush on;
    keepalive_requests 100000;
    keepalive_timeout 60s;
    server {
        listen 127.0.0.1:$NGINX_PORT;
        location /files/ { alias $DATA/; }
    }
}
EOF
"$NGINX" -p "$WORK" -c "$WORK/nginx.conf"

# --- the simulator: catalogue and picture pages, picture addresses on nginx -----------------
# Starts one more simulator on the benchmark's tree: bench_sim LOG [ARGS...]; sets SITE_PID
# and SITE_HOST, or ends the script when it did not start.
bench_sim() {
    local log="$WORK/$1"
    shift
    start_site_sim "$log" "$BUILD/bin/veyka-site-sim" --port 0 --root "$DATA" "$@" && return
    kill "$SITE_PID" 2>/dev/null
    cat "$log"
    echo "the simulator did not start" >&2
    exit 1
}
bench_sim sim.log --picture-base "http://127.0.0.1:$NGINX_PORT"
SIM_PID=$SITE_PID
SIM=$SITE_HOST

# A second simulator that serves the pictures itself and waits 1 ms before every answer,
# as a near network would: on bare loopback a first download is so cheap that the
# cache can win little against it (see RESULTS.md).
bench_sim sim2.log --delay-ms 1
SIM2_PID=$SITE_PID
SIM2=$SITE_HOST

# A third one that serves the pictures itself and waits 10 ms before every answer: a real
# network's round trip, without netem (this kernel has none). Its 16 worker threads let 16
# requests wait at once.
bench_sim sim10.log --delay-ms 10
SIM10_PID=$SITE_PID
SIM10=$SITE_HOST

# veyka-album runs from a copy in the work folder: its settings, history and cache-mode
# cache (all beside the executable) are this run's own.
mkdir -p "$WORK/app"
cp "$BUILD/bin/veyka-album" "$WORK/app/"
APP="$WORK/app/veyka-album"
ours() { "$APP" --site "$SIM" --skip-downloaded off --numbering on -q "$@"; }

# Microseconds that a command takes; its output is dropped, a failure stops the script.
elapsed_us() {
    local start end
    start=$(date +%s%N)
    if ! "$@" >/dev/null 2>"$WORK/last.err"; then
        echo "failed: $*" >&2
        cat "$WORK/last.err" >&2
        exit 1
    fi
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
count_files() { find "$1" -type f -name '*.jpg' | wc -l; }

# --- the address lists for the peers ------------------------------------------------------
ours --export="$WORK/small.txt" small >/dev/null
ours --export="$WORK/big.txt" big >/dev/null
[[ $(wc -l <"$WORK/small.txt") -eq 2000 && $(wc -l <"$WORK/big.txt") -eq 20 ]] ||
    { echo "export gave the wrong number of addresses" >&2; exit 1; }
# The 501 requests of a catalogue fetch: the catalogue, then the first page of each album.
CATALOG_URL="http://$SIM/?u=many&c=photo&a=getdata&gid=0&total=0&page=0"
{
    echo "$CATALOG_URL"
    wget -qO- "$CATALOG_URL" | jq -r --arg s "$SIM" \
        '.catalog[] | "http://\($s)/?u=many&c=photo&a=getdata&gid=\(.id)&total=\(.count)&page=1&t=1273845600"'
} >"$WORK/catalog.txt"
[[ $(wc -l <"$WORK/catalog.txt") -eq 501 ]] || { echo "catalogue list is not 501 lines" >&2; exit 1; }

# --- the peers of the parallel cases ---------------------------------------------------------
# Each takes an address list and an output folder and saves one file per line, named by the
# line's number: ".json" for the site's catalogue and picture pages, ".jpg" for pictures.
peer_curl() {  # one process for all, so that it keeps its connection
    awk -v out="$2" '{printf "url = \"%s\"\noutput = \"%s/%05d.%s\"\n", $0, out, NR,
                      /a=getdata/ ? "json" : "jpg"}' "$1" >"$WORK/curl.cfg"
    curl -s --fail -K "$WORK/curl.cfg"
}
peer_aria2() {
    awk '{printf "%s\n  out=%05d.%s\n", $0, NR, /a=getdata/ ? "json" : "jpg"}' "$1" \
        >"$WORK/aria2.txt"
    aria2c -q -j16 -x1 -i "$WORK/aria2.txt" -d "$2" --allow-overwrite=true \
        --auto-file-renaming=false --file-allocation=none --console-log-level=error
}
peer_wget() { wget -q -i "$1" -P "$2"; }
# Runs one side into a fresh folder and checks the number of files it saved.
timed_into() {
    local want=$1
    shift
    rm -rf "$WORK/out" && mkdir -p "$WORK/out"
    # Every side starts with nothing left to write back: the full cache (512 MiB) and each
    # run's 2,000 files would otherwise be flushed during the next side's run, which then
    # waits for the disk.
    sync
    local us
    us=$(elapsed_us "$@")
    [[ $(count_files "$WORK/out") -eq $want ]] || { echo "wrong number of files: $*" >&2; exit 1; }
    echo "$us"
}
# A cache folder at its limit (512 MiB of 20 KiB entries, older than anything the run
# stores), so that every store of the run evicts.
fill_cache() {
    rm -rf "$WORK/app/tmp/cache" && mkdir -p "$WORK/app/tmp/cache"
    python3 - "$WORK/app/tmp/cache" <<'PY'
import os, sys
folder = sys.argv[1]
block = os.urandom(20 * 1024)
for n in range(512 * 1024 // 20):
    path = os.path.join(folder, "%064x" % n)
    with open(path, "wb") as f:
        f.write(block)
    os.utime(path, (1000000000, 1000000000))
PY
}

if [[ "$CASES" == all ]]; then
# --- the pairs, side by side --------------------------------------------------------------
declare -a small_ours small_peer big_ours big_peer cache_first cache_second list_ours list_peer
declare -a near_first near_second
for run in $(seq "$RUNS"); do
    echo "run $run/$RUNS ..." >&2
    rm -rf "$WORK/out" && mkdir -p "$WORK/out"
    small_ours+=("$(elapsed_us ours --mode steady --out "$WORK/out/" small)")
    [[ $(count_files "$WORK/out") -eq 2000 ]] || { echo "ours saved the wrong number" >&2; exit 1; }
    rm -rf "$WORK/out" && mkdir -p "$WORK/out"
    small_peer+=("$(elapsed_us wget -q -i "$WORK/small.txt" -P "$WORK/out")")
    [[ $(count_files "$WORK/out") -eq 2000 ]] || { echo "wget saved the wrong number" >&2; exit 1; }

    rm -rf "$WORK/out" && mkdir -p "$WORK/out"
    big_ours+=("$(elapsed_us ours --mode steady --out "$WORK/out/" big)")
    rm -rf "$WORK/out" && mkdir -p "$WORK/out"
    big_peer+=("$(elapsed_us wget -q -i "$WORK/big.txt" -P "$WORK/out")")

    rm -rf "$WORK/out" "$WORK/app/tmp/cache" && mkdir -p "$WORK/out"
    cache_first+=("$(elapsed_us ours --mode cached --out "$WORK/out/" small)")
    rm -rf "$WORK/out" && mkdir -p "$WORK/out"
    cache_second+=("$(elapsed_us ours --mode cached --out "$WORK/out/" small)")
    [[ $(count_files "$WORK/out") -eq 2000 ]] || { echo "cache run saved the wrong number" >&2; exit 1; }

    rm -rf "$WORK/out" "$WORK/app/tmp/cache" && mkdir -p "$WORK/out"
    near_first+=("$(elapsed_us ours --site "$SIM2" --mode cached --out "$WORK/out/" small)")
    rm -rf "$WORK/out" && mkdir -p "$WORK/out"
    near_second+=("$(elapsed_us ours --site "$SIM2" --mode cached --out "$WORK/out/" small)")
    [[ $(count_files "$WORK/out") -eq 2000 ]] || { echo "cache run saved the wrong number" >&2; exit 1; }

    list_ours+=("$(elapsed_us ours --list many)")
    list_peer+=("$(elapsed_us wget -q -i "$WORK/catalog.txt" -O /dev/null)")
done
rm -rf "$WORK/out"
fi

# --- parallel transfers: loopback and 10 ms, ours at -j 1 and -j 16 beside the peers --------
ours10() { "$APP" --site "$SIM10" --skip-downloaded off --numbering on -q "$@"; }
# The whole job of downloading an account, for a peer: the same requests ours makes, that
# is the catalogue, every picture page of its albums, then the pictures that the pages
# name. job_list SITE ACCOUNT PICTURE-LIST OUT
job_list() {
    local catalog="http://$1/?u=$2&c=photo&a=getdata&gid=0&total=0&page=0"
    {
        echo "$catalog"
        wget -qO- "$catalog" | jq -r --arg s "$1" --arg u "$2" '.catalog[] | . as $a
            | ($a.count | tonumber) as $n | range(1; (($n + 19) / 20 | floor) + 1)
            | "http://\($s)/?u=\($u)&c=photo&a=getdata&gid=\($a.id)&total=\($n)&page=\(.)&t=1273845600"'
        cat "$3"
    } >"$4"
}
if [[ "$CASES" == loop || "$CASES" == albums ]]; then
    source "$ROOT/bench/compare_loop.sh"
    exit 0
fi
ours10 --export="$WORK/small10.txt" small >/dev/null
ours10 --export="$WORK/big10.txt" big >/dev/null
[[ $(wc -l <"$WORK/small10.txt") -eq 2000 && $(wc -l <"$WORK/big10.txt") -eq 20 ]] ||
    { echo "export at 10 ms gave the wrong number of addresses" >&2; exit 1; }
job_list "$SIM" small "$WORK/small.txt" "$WORK/small-job.txt"
job_list "$SIM10" small "$WORK/small10.txt" "$WORK/small10-job.txt"
job_list "$SIM10" big "$WORK/big10.txt" "$WORK/big10-job.txt"
[[ $(wc -l <"$WORK/small-job.txt") -eq 2101 && $(wc -l <"$WORK/small10-job.txt") -eq 2101 &&
    $(wc -l <"$WORK/big10-job.txt") -eq 22 ]] ||
    { echo "the peers' job lists are not 2,101 and 22 lines" >&2; exit 1; }
declare -A par
add() { par[$1]+="$2 "; }
# One round of the small album on one site: ours at 1 and 16 jobs, then the peers on the
# whole job and curl on the pictures alone. small_cases KEY-PREFIX OURS-FUNCTION LIST-STEM
small_cases() {
    local key=$1 side=$2 list=$3
    add "${key}_j1" "$(timed_into 2000 "$side" --mode direct -j 1 --out "$WORK/out/" small)"
    add "${key}_j16" "$(timed_into 2000 "$side" --mode direct -j 16 --out "$WORK/out/" small)"
    add "${key}_curl" "$(timed_into 2000 peer_curl "$list-job.txt" "$WORK/out")"
    add "${key}_curl_pictures" "$(timed_into 2000 peer_curl "$list.txt" "$WORK/out")"
    add "${key}_aria2" "$(timed_into 2000 peer_aria2 "$list-job.txt" "$WORK/out")"
    add "${key}_wget" "$(timed_into 2000 peer_wget "$list-job.txt" "$WORK/out")"
}
for run in $(seq "$RUNS"); do
    echo "parallel run $run/$RUNS ..." >&2
    small_cases lo ours "$WORK/small"
    small_cases ms ours10 "$WORK/small10"

    add big_j16 "$(timed_into 20 ours10 --mode direct -j 16 --out "$WORK/out/" big)"
    add big_aria2 "$(timed_into 20 peer_aria2 "$WORK/big10-job.txt" "$WORK/out")"

    # Cache mode with the cache at its limit against direct mode, one job each.
    fill_cache
    add cache_full "$(timed_into 2000 ours --mode cached -j 1 --out "$WORK/out/" small)"
    add direct "$(timed_into 2000 ours --mode direct -j 1 --out "$WORK/out/" small)"
    # The duplicate filter on (a fresh history, so every picture is looked up and added)
    # against off.
    rm -f "$WORK/app/VeykaAlbum.dwn"
    add dup_on "$(timed_into 2000 "$APP" --site "$SIM" --skip-downloaded on --numbering on -q \
        --mode direct -j 1 --out "$WORK/out/" small)"
    add dup_off "$(timed_into 2000 ours --mode direct -j 1 --out "$WORK/out/" small)"
    rm -f "$WORK/app/VeykaAlbum.dwn"
done
rm -rf "$WORK/out" "$WORK/app/tmp/cache"
declare -a rss16
for run in $(seq "$(((RUNS < 3) ? RUNS : 3))"); do
    rm -rf "$WORK/out" && mkdir -p "$WORK/out"
    /usr/bin/time -v -o "$WORK/time.txt" "$APP" --site "$SIM" --skip-downloaded on \
        --mode direct -j 16 --out "$WORK/out/" -q huge >/dev/null
    rss16+=("$(awk -F': ' '/Maximum resident set size/ {print $2}' "$WORK/time.txt")")
    rm -f "$WORK/app/VeykaAlbum.dwn"
done
rm -rf "$WORK/out"
{
    for key in "${!par[@]}"; do echo "$key ${par[$key]}"; done
    echo "rss16 ${rss16[*]}"
} >"$WORK/parallel.txt"
python3 - "$RUNS" "$WORK/parallel.txt" <<'PY'
import statistics, sys
runs = int(sys.argv[1])
times = {}
for line in open(sys.argv[2]):
    key, *values = line.split()
    times[key] = [float(v) for v in values]
def med(key): return statistics.median(times[key])
def spread(key):
    return "%.2f–%.2f s" % (min(times[key]) / 1e6, max(times[key]) / 1e6)
def ok(good): return "met" if good else "MISSED"
rows = []
def rate_row(name, ours, peer, peer_name, target, count=2000):
    r = med(peer) / med(ours)  # rates: ours / peer
    rows.append((name, "%.0f/s (%s)" % (count / (med(ours) / 1e6), spread(ours)),
                 "%.0f/s %s (%s)" % (count / (med(peer) / 1e6), peer_name, spread(peer)),
                 "%.2f" % r, "≥ %.1f" % target if target else "",
                 ok(r >= target) if target else ""))
rate_row("loopback, 2,000 × 20 KB, -j 1", "lo_j1", "lo_curl", "curl -K", 1.0)
rate_row("loopback, 2,000 × 20 KB, -j 1 (curl given only the pictures, for reference)", "lo_j1",
         "lo_curl_pictures", "curl -K", 0.0)
rate_row("loopback, 2,000 × 20 KB, -j 16", "lo_j16", "lo_aria2", "aria2c -j16 -x1", 1.0)
rate_row("loopback, 2,000 × 20 KB, -j 16", "lo_j16", "lo_curl", "curl -K", 1.3)
rate_row("loopback, 2,000 × 20 KB, -j 1 (wget, for reference)", "lo_j1", "lo_wget", "wget -i", 0.0)
rate_row("10 ms, 2,000 × 20 KB, -j 1", "ms_j1", "ms_curl", "curl -K", 1.0)
rate_row("10 ms, 2,000 × 20 KB, -j 1 (curl given only the pictures, for reference)", "ms_j1",
         "ms_curl_pictures", "curl -K", 0.0)
rate_row("10 ms, 2,000 × 20 KB, -j 16", "ms_j16", "ms_aria2", "aria2c -j16 -x1", 1.0)
rate_row("10 ms, 2,000 × 20 KB, -j 16", "ms_j16", "ms_wget", "wget -i", 5.0)
rate_row("10 ms, 20 × 5 MB, -j 16", "big_j16", "big_aria2", "aria2c -j16 -x1", 0.9, 20)
r = med("cache_full") / med("direct")
rows.append(("cache mode with the cache full (512 MiB) against direct, s",
             "%.2f (%s)" % (med("cache_full") / 1e6, spread("cache_full")),
             "%.2f direct (%s)" % (med("direct") / 1e6, spread("direct")),
             "%.2f× the time" % r, "≤ 1.2×", ok(r <= 1.2)))
r = med("dup_on") / med("dup_off")
rows.append(("duplicate filter on against off, s",
             "%.2f (%s)" % (med("dup_on") / 1e6, spread("dup_on")),
             "%.2f off (%s)" % (med("dup_off") / 1e6, spread("dup_off")),
             "%.2f× the time" % r, "≤ 1.1×", ok(r <= 1.1)))
rss = statistics.median(times["rss16"]) / 1024
rows.append(("peak RSS, album of 10,000 pictures, -j 16, MB", "%.1f" % rss, "", "", "< 32",
             ok(rss < 32)))
print()
print("Parallel and latency cases: medians of %d alternated runs, spread min–max"
      " (ratio: ours / peer, for rates)" % runs)
print()
print("| figure | ours | peer | ratio | target | |")
print("|---|---|---|---|---|---|")
for row in rows:
    print("| " + " | ".join(row) + " |")
PY
[[ "$CASES" == all ]] || exit 0

# Peak resident memory on the 10,000-picture album.
declare -a rss
for run in $(seq "$(((RUNS < 3) ? RUNS : 3))"); do
    rm -rf "$WORK/out" && mkdir -p "$WORK/out"
    /usr/bin/time -v -o "$WORK/time.txt" "$APP" --site "$SIM" --skip-downloaded on \
        --mode steady --out "$WORK/out/" -q huge >/dev/null
    rss+=("$(awk -F': ' '/Maximum resident set size/ {print $2}' "$WORK/time.txt")")
    rm -f "$WORK/app/VeykaAlbum.dwn"
done
rm -rf "$WORK/out"

# The thumbnail step (Google Benchmark; real time, since the machine may be shared).
"$BUILD/bench/thumbnail_bench" --benchmark_format=json \
    --benchmark_repetitions="$(((RUNS < 3) ? 3 : RUNS))" \
    --benchmark_report_aggregates_only=true >"$WORK/thumb.json" 2>/dev/null
thumb_ms() {
    jq -r --arg n "$1" '.benchmarks[] | select(.run_name == $n and .aggregate_name == "median")
        | .real_time' "$WORK/thumb.json"
}
THUMB="$(thumb_ms BM_Thumbnail/real_time)"
FULL="$(thumb_ms BM_FullDecode/real_time)"

# --- the table ------------------------------------------------------------------------------
S_O=$(median "${small_ours[@]}") S_P=$(median "${small_peer[@]}")
B_O=$(median "${big_ours[@]}") B_P=$(median "${big_peer[@]}")
C_1=$(median "${cache_first[@]}") C_2=$(median "${cache_second[@]}")
N_1=$(median "${near_first[@]}") N_2=$(median "${near_second[@]}")
L_O=$(median "${list_ours[@]}") L_P=$(median "${list_peer[@]}")
RSS=$(median "${rss[@]}")
echo "medians (us): small $S_O/$S_P big $B_O/$B_P cache $C_1/$C_2 list $L_O/$L_P;" \
    "rss $RSS KB; thumbnail $THUMB/$FULL ms" >&2
BIG_MB=$((20 * 5))

python3 - "$S_O" "$S_P" "$B_O" "$B_P" "$C_1" "$C_2" "$L_O" "$L_P" "$RSS" "$THUMB" "$FULL" \
    "$RUNS" "$BIG_MB" "$N_1" "$N_2" <<'PY'
import sys
s_o, s_p, b_o, b_p, c1, c2, l_o, l_p, rss = (float(v) for v in sys.argv[1:10])
thumb, full = float(sys.argv[10]), float(sys.argv[11])
runs, big_mb = int(sys.argv[12]), float(sys.argv[13])
n1, n2 = float(sys.argv[14]), float(sys.argv[15])
def ok(good): return "met" if good else "MISSED"
rows = []
r = (2000 / (s_o / 1e6)) / (2000 / (s_p / 1e6))
rows.append(("small pictures (2,000 × 20 KB), pictures/s", "%.0f" % (2000 / (s_o / 1e6)),
             "%.0f (wget -i)" % (2000 / (s_p / 1e6)), "%.2f" % r, "≥ 1.0", ok(r >= 1.0)))
r = (big_mb / (b_o / 1e6)) / (big_mb / (b_p / 1e6))
rows.append(("big pictures (20 × 5 MB), MB/s", "%.0f" % (big_mb / (b_o / 1e6)),
             "%.0f (wget -i)" % (big_mb / (b_p / 1e6)), "%.2f" % r, "≥ 0.9", ok(r >= 0.9)))
r = c1 / c2
rows.append(("cache mode, second run of the small album, s", "%.2f" % (c2 / 1e6),
             "%.2f (first run)" % (c1 / 1e6), "%.1f× faster" % r, "≥ 5×", ok(r >= 5)))
r = n1 / n2
rows.append(("the same, 1 ms before every answer (pictures from the simulator), s",
             "%.2f" % (n2 / 1e6), "%.2f (first run)" % (n1 / 1e6), "%.1f× faster" % r, "≥ 5×",
             ok(r >= 5)))
r = l_p / l_o
rows.append(("catalogue of 500 albums (501 requests), s", "%.3f" % (l_o / 1e6),
             "%.3f (wget -i)" % (l_p / 1e6), "%.2f" % r, "≥ 1.0", ok(r >= 1.0)))
r = thumb / full
rows.append(("thumbnail of a 4000 × 3000 JPEG, ms", "%.1f" % thumb,
             "%.1f (full decode)" % full, "%.2f" % r, "≤ 0.33", ok(r <= 1 / 3)))
rows.append(("peak RSS, album of 10,000 pictures, MB", "%.1f" % (rss / 1024), "", "", "< 64",
             ok(rss / 1024 < 64)))
print()
print("Medians of %d runs (ratio: ours / peer, for rates)" % runs)
print()
print("| figure | ours | peer | ratio | target | |")
print("|---|---|---|---|---|---|")
for row in rows:
    print("| " + " | ".join(row) + " |")
PY
