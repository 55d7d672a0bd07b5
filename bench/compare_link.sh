#!/usr/bin/env bash
# veyka-album against curl --parallel, aria2c and 16 curl processes over a real-shaped
# network: the delay line of ../shared/tools/link (40 ms round trip, 200 Mbit/s by default),
# plain http and https with HTTP/2. Root only (network and mount namespaces).
#
#   bench/compare_link.sh                 # RUNS=3, every case but the -j 1 one
#   CASES="six solo" RUNS=5 bench/compare_link.sh
#   CASES=solo_j1 RUNS=1 bench/compare_link.sh   # 2,000 albums at -j 1: minutes a run
#
# Cases: six (one album of 600 × 64 KB), hundred (100 albums × 10 × 64 KB), solo (2,000
# albums × 1 × 64 KB), each at -j 16 over http; https_six and https_solo, the same with the
# pictures on https and HTTP/2; solo_j1, solo at -j 1 against curl -K.
#
# In the server's namespace: the simulator (catalogue and picture pages) behind nginx, which
# also serves the pictures from the simulator's tree (http on one port, https + HTTP/2 with a
# certificate of a private CA on another). The clients run in the other namespace inside a
# mount namespace whose CA bundle is that CA's, so that nobody outside trusts it. Each peer
# is given the whole job: the catalogue, every picture page and the pictures. The sides of a
# case run in turn, RUNS times; the table gives medians and ratios (peer time / ours) with
# their spread, and the load average before and after.
#
# Environment: RUNS, CASES, PEERS (default "parallel aria2 curl16"; the -j 1 case always
# has curl -K), DELAY_MS (one way, default 20), RATE_MBIT (default 200),
# BENCH_BUILD_DIR (default build-bench-release), BENCH_LINK_DATA (default
# /tmp/veyka-link-data, kept between runs), JOBS (build jobs, default 2).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BENCH_BUILD_DIR:-$ROOT/build-bench-release}"
DATA="${BENCH_LINK_DATA:-/tmp/veyka-link-data}"
RUNS="${RUNS:-3}"
JOBS="${JOBS:-2}"
CASES="${CASES:-six hundred solo https_six https_solo}"
PEERS="${PEERS:-parallel aria2 curl16}"
LINK="$ROOT/../shared/tools/link/link.sh"
[[ -x "$LINK" ]] || LINK=/work/shared/tools/link/link.sh
[[ $(id -u) -eq 0 ]] || { echo "compare_link.sh needs root (namespaces)" >&2; exit 1; }

# --- inside a mount namespace of its own, for the private CA --------------------------------
if [[ -z "${VEYKA_LINK_NS:-}" ]]; then
    VEYKA_LINK_NS=1 exec unshare -m --propagation private "$0" "$@"
fi

extra=()
command -v nginx >/dev/null || [[ -x /usr/sbin/nginx ]] || extra+=(nginx-light)
for pkg in curl aria2 jq python3 openssl nftables iproute2; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
        extra+=("$pkg")
done
if ((${#extra[@]})); then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${extra[@]}"
fi
NGINX="$(command -v nginx || echo /usr/sbin/nginx)"

if [[ ! -x "$BUILD/bin/veyka-album" || -z "${BENCH_BUILD_DIR:-}" ]]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEYKA_BUILD_GUI=OFF \
        -DVEYKA_BUILD_TESTS=OFF >/dev/null
    cmake --build "$BUILD" -j"$JOBS" --target veyka-album veyka-site-sim
fi

# --- data: random bytes, made once ----------------------------------------------------------
if [[ ! -f "$DATA/.complete" ]]; then
    echo "Making the data in $DATA ..." >&2
    rm -rf "$DATA"
    python3 - "$DATA" <<'PY'
import os, sys
root = sys.argv[1]
def album(account, name, count, size):
    folder = os.path.join(root, account, name)
    os.makedirs(folder, exist_ok=True)
    for i in range(1, count + 1):
        with open(os.path.join(folder, "%05d.jpg" % i), "wb") as f:
            f.write(os.urandom(size))
album("six", "album", 600, 64 * 1024)
for n in range(1, 101):
    album("hundred", "album%04d" % n, 10, 64 * 1024)
for n in range(1, 2001):
    album("solo", "album%04d" % n, 1, 64 * 1024)
PY
    touch "$DATA/.complete"
fi
chmod -R a+rX "$DATA"

WORK="$(mktemp -d /tmp/veyka-link.XXXXXX)"
chmod 755 "$WORK"
cleanup() {
    [[ -f "$WORK/nginx.pid" ]] && kill "$(cat "$WORK/nginx.pid")" 2>/dev/null
    [[ -n "${SIM_PID:-}" ]] && kill "$SIM_PID" 2>/dev/null
    [[ -n "${SIMS_PID:-}" ]] && kill "$SIMS_PID" 2>/dev/null
    sleep 0.3
    "$LINK" down >/dev/null 2>&1 || true
    rm -rf "$WORK"
}
trap cleanup EXIT

# --- the private CA, trusted in this mount namespace only -----------------------------------
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Link bench CA" \
    -keyout "$WORK/ca.key" -out "$WORK/ca.crt" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=10.77.0.1" -keyout "$WORK/server.key" \
    -out "$WORK/server.csr" 2>/dev/null
echo "subjectAltName=IP:10.77.0.1" >"$WORK/ext.cnf"
openssl x509 -req -days 2 -in "$WORK/server.csr" -CA "$WORK/ca.crt" -CAkey "$WORK/ca.key" \
    -CAcreateserial -extfile "$WORK/ext.cnf" -out "$WORK/server.crt" 2>/dev/null
BUNDLE=/etc/ssl/certs/ca-certificates.crt
mount --bind "$WORK/ca.crt" "$BUNDLE"

# --- the link and the servers ---------------------------------------------------------------
"$LINK" down >/dev/null 2>&1 || true
"$LINK" up "${DELAY_MS:-20}" "${RATE_MBIT:-200}" >&2
srv() { ip netns exec vl-srv "$@"; }
cli() { ip netns exec vl-cli "$@"; }
# Ports 18000-18099 of 10.77.0.1 reach 127.0.0.1 of the server's namespace.
SIM_PORT=18010 SIMS_PORT=18011 HTTP_PORT=18080 HTTPS_PORT=18043
mkdir -p "$WORK/nginx-tmp"
# Its temporary folders are the work folder's, not the system's.
temp_paths=$(for t in client_body proxy fastcgi uwsgi scgi; do
    printf '%s_temp_path %s; ' "$t" "$WORK/nginx-tmp/$t"
done)
cat >"$WORK/nginx.conf" <<EOF
worker_processes 1; pid $WORK/nginx.pid; error_log $WORK/nginx-error.log warn;
events { worker_connections 1024; }
http {
    log_format conn '\$connection \$server_protocol \$ssl_session_reused';
    access_log off; $temp_paths
    types { image/jpeg jpg; }
    sendfile on; tcp_nopush on; keepalive_requests 100000; keepalive_timeout 60s;
    server {
        listen 127.0.0.1:$HTTP_PORT;
        location /files/ { alias $DATA/; }
    }
    server {
        listen 127.0.0.1:$HTTPS_PORT ssl http2;
        ssl_certificate $WORK/server.crt;
        ssl_certificate_key $WORK/server.key;
        access_log $WORK/https.log conn;
        location /files/ { alias $DATA/; }
    }
}
EOF
srv "$NGINX" -p "$WORK" -e "$WORK/nginx-error.log" -c "$WORK/nginx.conf"
start_sim() {  # start_sim PORT PICTURE-BASE LOG; prints the pid (ip execs the simulator)
    ip netns exec vl-srv "$BUILD/bin/veyka-site-sim" --port "$1" --root "$DATA" \
        --picture-base "$2" >"$WORK/$3" 2>&1 &
    echo $!
}
SIM_PID=$(start_sim $SIM_PORT "http://10.77.0.1:$HTTP_PORT" sim.log)
SIMS_PID=$(start_sim $SIMS_PORT "https://10.77.0.1:$HTTPS_PORT" sims.log)
for _ in $(seq 100); do
    grep -q listening "$WORK/sim.log" && grep -q listening "$WORK/sims.log" && break
    sleep 0.1
done
SITE="10.77.0.1:$SIM_PORT"
SITES="10.77.0.1:$SIMS_PORT"

mkdir -p "$WORK/app"
cp "$BUILD/bin/veyka-album" "$WORK/app/"
APP="$WORK/app/veyka-album"
ours() {  # ours SITE JOBS ACCOUNT
    cli "$APP" --site "$1" --skip-downloaded off --numbering on -q --mode direct -j "$2" \
        --out "$WORK/out/" "$3"
}
# The whole job for a peer: the catalogue, every picture page, then the pictures.
job_list() {  # job_list SITE ACCOUNT OUT
    local catalog="http://$1/?u=$2&c=photo&a=getdata&gid=0&total=0&page=0"
    cli "$APP" --site "$1" -q --export="$WORK/pictures.txt" "$2" >/dev/null
    {
        echo "$catalog"
        cli curl -s "$catalog" | jq -r --arg s "$1" --arg u "$2" '.catalog[] | . as $a
            | ($a.count | tonumber) as $n | range(1; (($n + 19) / 20 | floor) + 1)
            | "http://\($s)/?u=\($u)&c=photo&a=getdata&gid=\($a.id)&total=\($n)&page=\(.)&t=1273845600"'
        cat "$WORK/pictures.txt"
    } >"$3"
}
curl_cfg() {  # curl_cfg LIST OUT-DIR [K]: the lines n with n mod 16 = K, or all
    awk -v out="$2" -v k="${3:--1}" 'k < 0 || NR % 16 == k {
        printf "url = \"%s\"\noutput = \"%s/%05d.%s\"\n", $0, out, NR, /a=getdata/ ? "json" : "jpg"}' "$1"
}
peer_curl_parallel() { curl_cfg "$1" "$2" >"$WORK/c.cfg"; cli curl -s --fail --parallel --parallel-max 16 -K "$WORK/c.cfg"; }
peer_curl_serial() { curl_cfg "$1" "$2" >"$WORK/c.cfg"; cli curl -s --fail -K "$WORK/c.cfg"; }
peer_aria2() {
    awk '{printf "%s\n  out=%05d.%s\n", $0, NR, /a=getdata/ ? "json" : "jpg"}' "$1" >"$WORK/aria2.txt"
    cli aria2c -q -j16 -x1 -i "$WORK/aria2.txt" -d "$2" --allow-overwrite=true \
        --auto-file-renaming=false --file-allocation=none --console-log-level=error
}
peer_curl16() {
    local k pids=() failed=0
    for k in $(seq 0 15); do curl_cfg "$1" "$2" "$k" >"$WORK/c16-$k.cfg"; done
    for k in $(seq 0 15); do
        cli curl -s --fail -K "$WORK/c16-$k.cfg" &
        pids+=($!)
    done
    for k in "${pids[@]}"; do wait "$k" || failed=1; done
    return "$failed"
}

# Milliseconds of one side into a fresh folder, checked by its number of pictures.
timed() {  # timed WANT COMMAND...
    local want=$1 start end
    shift
    rm -rf "$WORK/out" && mkdir -p "$WORK/out"
    sync
    start=$(date +%s%N)
    "$@" >/dev/null 2>"$WORK/last.err" || { echo "failed: $*" >&2; cat "$WORK/last.err" >&2; exit 1; }
    end=$(date +%s%N)
    local got
    got=$(find "$WORK/out" -type f -name '*.jpg' | wc -l)
    [[ $got -eq $want ]] || { echo "$got pictures, not $want: $*" >&2; exit 1; }
    echo $(((end - start) / 1000000))
}

declare -A ms
wanted() { [[ " $PEERS " == *" $1 "* ]]; }  # wanted PEER: PEERS names it
put() { ms[$1]+="$2 "; }
LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
HANDSHAKES=""
for case in $CASES; do
    case $case in
    six) account=six want=600 site=$SITE ;;
    hundred) account=hundred want=1000 site=$SITE ;;
    solo | solo_j1) account=solo want=2000 site=$SITE ;;
    https_six) account=six want=600 site=$SITES ;;
    https_solo) account=solo want=2000 site=$SITES ;;
    *) echo "unknown case $case" >&2; exit 1 ;;
    esac
    job_list "$site" "$account" "$WORK/$case.txt"
    for run in $(seq "$RUNS"); do
        echo "$case run $run/$RUNS ..." >&2
        if [[ $case == solo_j1 ]]; then
            put "$case ours" "$(timed $want ours "$site" 1 "$account")"
            put "$case curl -K" "$(timed $want peer_curl_serial "$WORK/$case.txt" "$WORK/out")"
            continue
        fi
        : >"$WORK/https.log"
        put "$case ours" "$(timed $want ours "$site" 16 "$account")"
        if [[ $case == https_* && $run -eq 1 ]]; then
            HANDSHAKES+="$case: ours $(cut -d' ' -f1 "$WORK/https.log" | sort -u | wc -l) connection(s), "
        fi
        if wanted parallel; then
            : >"$WORK/https.log"
            put "$case curl --parallel" "$(timed $want peer_curl_parallel "$WORK/$case.txt" "$WORK/out")"
            if [[ $case == https_* && $run -eq 1 ]]; then
                HANDSHAKES+="curl --parallel $(cut -d' ' -f1 "$WORK/https.log" | sort -u | wc -l); "
            fi
        fi
        ! wanted aria2 ||
            put "$case aria2c" "$(timed $want peer_aria2 "$WORK/$case.txt" "$WORK/out")"
        ! wanted curl16 ||
            put "$case 16 curls" "$(timed $want peer_curl16 "$WORK/$case.txt" "$WORK/out")"
    done
done
LOAD_AFTER=$(cut -d' ' -f1-3 /proc/loadavg)

for key in "${!ms[@]}"; do echo "$key|${ms[$key]}"; done >"$WORK/times.txt"
python3 - "$RUNS" "$LOAD_BEFORE" "$LOAD_AFTER" "$HANDSHAKES" "$WORK/times.txt" <<'PY'
import statistics, sys
runs, before, after, handshakes, times = sys.argv[1:6]
ms = {}
for line in open(times):
    key, values = line.rstrip("\n").split("|")
    ms[key] = [int(v) for v in values.split()]
cases = sorted({k.split(" ", 1)[0] for k in ms}, key=lambda c: ["six", "hundred", "solo",
               "https_six", "https_solo", "solo_j1"].index(c))
print("Link: medians of %s alternated runs, ms (min–max); ratio = peer / ours, median of the"
      " pairs (min–max). Load average before %s, after %s." % (runs, before, after))
print()
print("| case | ours | peer | peer ms | ratio |")
print("|---|---|---|---|---|")
for case in cases:
    ours = ms[case + " ours"]
    for key in sorted(k for k in ms if k.startswith(case + " ") and k != case + " ours"):
        peer = ms[key]
        ratios = [p / o for p, o in zip(peer, ours)]
        print("| %s | %d (%d–%d) | %s | %d (%d–%d) | %.2f (%.2f–%.2f) |" % (
            case, statistics.median(ours), min(ours), max(ours), key.split(" ", 1)[1],
            statistics.median(peer), min(peer), max(peer), statistics.median(ratios),
            min(ratios), max(ratios)))
if handshakes:
    print()
    print("TLS connections seen by nginx in the first run: " + handshakes)
PY
