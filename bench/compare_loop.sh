# The cases of one run's transfers: job counts against each other and against peers given
# the same requests, album pages asked per album, peak memory and threads. Sourced by
# bench/compare.sh (CASES=loop, or CASES=albums for the 2,000 single-picture albums, which
# alone take minutes at today's -j 16), after it has made the data, started nginx (the
# pictures), the loopback simulator ($SIM) and the 10 ms one ($SIM10), and defined ours,
# ours10, timed_into, job_list, peer_curl, peer_aria2 and peer_wget.

# Sixteen curl processes at once over one address list, each keeping its connection: line
# n goes to process n mod 16, saved under its line number as peer_curl names it.
peer_curl16() {
    local k
    for k in $(seq 0 15); do
        awk -v out="$2" -v k="$k" 'NR % 16 == k {printf "url = \"%s\"\noutput = \"%s/%05d.%s\"\n",
            $0, out, NR, /a=getdata/ ? "json" : "jpg"}' "$1" >"$WORK/curl16-$k.cfg"
    done
    local pids=()
    for k in $(seq 0 15); do
        curl -s --fail -K "$WORK/curl16-$k.cfg" &
        pids+=($!)
    done
    local failed=0
    for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
    return "$failed"
}

# wget -i names each file after the last part of its address, and every album of one
# account has its own 00001.jpg: -x saves them in the folders of their addresses instead of
# probing name.1, name.2, ... for each one.
peer_wget_tree() { wget -q -x -i "$1" -P "$2"; }

# export_list SIDE ACCOUNT FILE WANT: the picture addresses that ours lists for an account.
export_list() {
    "$1" --export="$3" "$2" >/dev/null
    [[ $(wc -l <"$3") -eq $4 ]] || { echo "export of $2 gave $(wc -l <"$3") addresses" >&2; exit 1; }
}

declare -A loop
# A failed side prints why inside its command substitution, which cannot end the script.
put() {
    [[ -n "$2" ]] || { echo "the side of $1 failed" >&2; exit 1; }
    loop[$1]+="$2 "
}

if [[ "$CASES" == loop ]]; then
    export_list ours small "$WORK/small.txt" 2000
    export_list ours big "$WORK/big.txt" 20
    export_list ours10 six "$WORK/six10.txt" 600
    export_list ours10 hundred "$WORK/hundred10.txt" 1000
    job_list "$SIM" small "$WORK/small.txt" "$WORK/small-job.txt"
    job_list "$SIM" big "$WORK/big.txt" "$WORK/big-job.txt"
    job_list "$SIM10" six "$WORK/six10.txt" "$WORK/six10-job.txt"
    job_list "$SIM10" hundred "$WORK/hundred10.txt" "$WORK/hundred10-job.txt"
    [[ $(wc -l <"$WORK/six10-job.txt") -eq 631 && $(wc -l <"$WORK/hundred10-job.txt") -eq 1101 ]] ||
        { echo "the peers' job lists are not 631 and 1,101 lines" >&2; exit 1; }
    for run in $(seq "$RUNS"); do
        echo "loop run $run/$RUNS ..." >&2
        put lo_j1 "$(timed_into 2000 ours --mode direct -j 1 --out "$WORK/out/" small)"
        put lo_j16 "$(timed_into 2000 ours --mode direct -j 16 --out "$WORK/out/" small)"
        put lo_curl "$(timed_into 2000 peer_curl "$WORK/small-job.txt" "$WORK/out")"
        put big_j1 "$(timed_into 20 ours --mode direct -j 1 --out "$WORK/out/" big)"
        put big_curl "$(timed_into 20 peer_curl "$WORK/big-job.txt" "$WORK/out")"
        put six_j16 "$(timed_into 600 ours10 --mode direct -j 16 --out "$WORK/out/" six)"
        put six_aria2 "$(timed_into 600 peer_aria2 "$WORK/six10-job.txt" "$WORK/out")"
        put hun_j16 "$(timed_into 1000 ours10 --mode direct -j 16 --out "$WORK/out/" hundred)"
        put hun_curl16 "$(timed_into 1000 peer_curl16 "$WORK/hundred10-job.txt" "$WORK/out")"
    done
fi

if [[ "$CASES" == albums ]]; then
    export_list ours solo "$WORK/solo.txt" 2000
    job_list "$SIM" solo "$WORK/solo.txt" "$WORK/solo-job.txt"
    [[ $(wc -l <"$WORK/solo-job.txt") -eq 4001 ]] ||
        { echo "the peers' job list is not 4,001 lines" >&2; exit 1; }
    for run in $(seq "$RUNS"); do
        echo "albums run $run/$RUNS ..." >&2
        put solo_j1 "$(timed_into 2000 ours --mode direct -j 1 --out "$WORK/out/" solo)"
        put solo_j16 "$(timed_into 2000 ours --mode direct -j 16 --out "$WORK/out/" solo)"
        put solo_wget "$(timed_into 2000 peer_wget_tree "$WORK/solo-job.txt" "$WORK/out")"
    done
fi

# --- counts of one run each -------------------------------------------------------------------
# Album pages asked for, through an nginx of its own in front of the loopback simulator whose
# access log keeps every request target: each album page must be asked for once.
page_counts=""
if [[ "$CASES" == loop ]]; then
    PROXY_PORT="$(free_port)"
    cat >"$WORK/proxy.conf" <<EOF
worker_processes 1;
pid $WORK/proxy.pid;
error_log $WORK/proxy-error.log warn;
events { worker_connections 1024; }
http {
    log_format target '\$request_uri';
    access_log $WORK/pages.log target;
    client_body_temp_path $WORK/nginx-tmp/pbody;
    proxy_temp_path $WORK/nginx-tmp/pproxy;
    fastcgi_temp_path $WORK/nginx-tmp/pfastcgi;
    uwsgi_temp_path $WORK/nginx-tmp/puwsgi;
    scgi_temp_path $WORK/nginx-tmp/pscgi;
    upstream sim { server $SIM; keepalive 32; }
    server {
        listen 127.0.0.1:$PROXY_PORT;
        location / {
            proxy_pass http://sim;
            proxy_http_version 1.1;
            proxy_set_header Connection "";
        }
    }
}
EOF
    "$NGINX" -p "$WORK" -c "$WORK/proxy.conf"
    for jobs in 1 16; do
        : >"$WORK/pages.log"
        kill -USR1 "$(cat "$WORK/proxy.pid")"  # reopen the emptied log
        sleep 0.2
        rm -rf "$WORK/out" && mkdir -p "$WORK/out"
        "$APP" --site "127.0.0.1:$PROXY_PORT" --skip-downloaded off --numbering on -q \
            --mode direct -j "$jobs" --out "$WORK/out/" hundred >/dev/null
        sleep 0.2  # nginx writes the log line after the answer
        # album pages asked, distinct album pages, most requests of one page
        page_counts+="j$jobs $(grep -v 'gid=0&' "$WORK/pages.log" | grep 'a=getdata' |
            sed 's/&t=[0-9]*//' | sort | uniq -c |
            awk '{asked += $1; pages++; if ($1 > most) most = $1} END {print asked, pages, most}') "
    done
    kill "$(cat "$WORK/proxy.pid")" 2>/dev/null || true
fi

# Peak threads of a run, read from /proc while it runs (every 2 ms), and its peak resident
# memory. peak_of ARGS...: prints "THREADS RSS-KB".
peak_of() {
    python3 - "$@" <<'PY'
import subprocess, sys, time
proc = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL)
peak = 0
while proc.poll() is None:
    try:
        with open("/proc/%d/status" % proc.pid) as f:
            for line in f:
                if line.startswith("Threads:"):
                    peak = max(peak, int(line.split()[1]))
    except OSError:
        pass
    time.sleep(0.002)
import resource
rss = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
if proc.returncode != 0:
    sys.exit("failed: %s" % " ".join(sys.argv[1:]))
print(peak, rss)
PY
}
peaks=""
if [[ "$CASES" == loop ]]; then
    for run in $(seq "$(((RUNS < 3) ? RUNS : 3))"); do
        for account in two twohundred huge; do
            rm -rf "$WORK/out" && mkdir -p "$WORK/out"
            site="$SIM10"
            [[ "$account" == huge ]] && site="$SIM"
            peaks+="$account $(peak_of "$APP" --site "$site" --skip-downloaded off -q \
                --mode direct -j 16 --out "$WORK/out/" "$account"),"
        done
    done
fi
rm -rf "$WORK/out"

# --- the table -------------------------------------------------------------------------------
{
    for key in "${!loop[@]}"; do echo "$key ${loop[$key]}"; done
} >"$WORK/loop.txt"
python3 - "$RUNS" "$WORK/loop.txt" "$page_counts" "$peaks" <<'PY'
import statistics, sys
runs = int(sys.argv[1])
times = {}
for line in open(sys.argv[2]):
    key, *values = line.split()
    times[key] = [float(v) for v in values]
def med(key): return statistics.median(times[key])
def spread(key): return "%.2f–%.2f s" % (min(times[key]) / 1e6, max(times[key]) / 1e6)
def ok(good): return "met" if good else "MISSED"
rows = []
def row(name, ours, peer, peer_name, target, count, unit="/s"):
    if ours not in times or peer not in times:
        return
    r = med(peer) / med(ours)  # rates: ours / peer
    rows.append((name, "%.0f%s (%s)" % (count / (med(ours) / 1e6), unit, spread(ours)),
                 "%.0f%s %s (%s)" % (count / (med(peer) / 1e6), unit, peer_name, spread(peer)),
                 "%.2f" % r, "≥ %.1f" % target, ok(r >= target)))
row("loopback, 2,000 × 20 KB, -j 1", "lo_j1", "lo_curl", "curl -K", 1.0, 2000)
row("loopback, 2,000 × 20 KB, -j 16", "lo_j16", "lo_curl", "curl -K", 1.3, 2000)
row("loopback, 2,000 × 20 KB, -j 16 against our -j 1", "lo_j16", "lo_j1", "ours -j 1", 1.0, 2000)
row("loopback, 20 × 5 MB, -j 1, MB/s", "big_j1", "big_curl", "curl -K", 1.0, 100, " MB/s")
row("10 ms, 600 × 16 KB, -j 16", "six_j16", "six_aria2", "aria2c -j16 -x1", 2.5, 600)
row("10 ms, 100 albums × 10 pictures, -j 16", "hun_j16", "hun_curl16",
    "16 curl -K processes", 1.0, 1000)
row("loopback, 2,000 albums × 1 picture, -j 16 against -j 1", "solo_j16", "solo_j1",
    "ours -j 1", 1.0, 2000)
row("loopback, 2,000 albums × 1 picture, -j 16", "solo_j16", "solo_wget", "wget -i", 2.0, 2000)
if rows:
    print()
    print("Loop cases: medians of %d alternated runs, spread min–max (ratio: ours / peer, for"
          " rates)" % runs)
    print()
    print("| figure | ours | peer | ratio | target | |")
    print("|---|---|---|---|---|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")
counts = sys.argv[3].split()
if counts:
    print()
    print("Album pages of 100 albums × 10 pictures (one page each), through nginx's access log:")
    print()
    print("| jobs | album pages asked | distinct album pages | most asks of one page | target |")
    print("|---|---|---|---|---|")
    for i in range(0, len(counts), 4):
        jobs, asked, pages, most = counts[i:i + 4]
        print("| %s | %s | %s | %s | once each: %s |" % (jobs[1:], asked, pages, most,
                                                      ok(asked == pages == "100")))
peaks = [p.split() for p in sys.argv[4].split(",") if p.strip()]
if peaks:
    by = {}
    for account, threads, rss in peaks:
        by.setdefault(account, []).append((int(threads), int(rss)))
    print()
    print("Peaks of one -j 16 run (median, min–max of the runs):")
    print()
    print("| account | peak threads | peak RSS, MB | target |")
    print("|---|---|---|---|")
    names = {"two": "2 albums × 50 (10 ms)", "twohundred": "200 albums × 2 (10 ms)",
             "huge": "1 album × 10,000 (loopback)"}
    for account in ("two", "twohundred", "huge"):
        if account not in by:
            continue
        t = [v[0] for v in by[account]]
        m = [v[1] / 1024 for v in by[account]]
        target = "threads ≤ 5: %s" % ok(max(t) <= 5)
        if account == "huge":
            target += "; RSS < 32 MB: %s" % ok(statistics.median(m) < 32)
        print("| %s | %d (%d–%d) | %.1f (%.1f–%.1f) | %s |" % (names[account],
              statistics.median(t), min(t), max(t), statistics.median(m), min(m), max(m), target))
PY
