#!/usr/bin/env bash
# The Linux simulator that lends simulators to the Windows tests under Wine
# (veyka-site-sim --control), as a CTest fixture:
#   sim-control.sh start STATE_DIR SIMULATOR   starts it; STATE_DIR/address gets host:port
#   sim-control.sh stop STATE_DIR              stops it
set -euo pipefail
action="$1" state="$2"

stop() {
    if [[ -f "$state/pid" ]]; then
        kill "$(cat "$state/pid")" 2>/dev/null || true
        rm -f "$state/pid"
    fi
    rm -f "$state/address"
}

case "$action" in
start)
    simulator="${3:-}"
    if [[ ! -x "$simulator" ]]; then
        echo "no Linux simulator at '$simulator' (configure with -DVEYKA_LINUX_SITE_SIM=...)" >&2
        exit 1
    fi
    mkdir -p "$state"
    # One left over from a run that was cut short.
    stop
    # Its output goes to a file: CTest waits for everything that holds the test's pipes.
    setsid "$simulator" --control --port 0 </dev/null >"$state/log" 2>&1 &
    echo $! >"$state/pid"
    for _ in $(seq 300); do
        address="$(sed -n 's/^listening on \(.*\)$/\1/p' "$state/log" | head -1)"
        if [[ -n "$address" ]]; then
            echo "$address" >"$state/address"
            echo "simulator lender on $address"
            exit 0
        fi
        sleep 0.1
    done
    echo "the simulator did not start:" >&2
    cat "$state/log" >&2
    stop
    exit 1
    ;;
stop) stop ;;
*)
    echo "usage: $0 start STATE_DIR SIMULATOR | stop STATE_DIR" >&2
    exit 2
    ;;
esac
