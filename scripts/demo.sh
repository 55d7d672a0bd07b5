#!/usr/bin/env bash
# Installs what is missing, builds, starts the demo album site on a free loopback port and
# downloads the demo account "tolen0812" into ./demo-downloads/ with the command-line
# downloader. With --gui it starts the window pointed at the demo site instead (needs a
# display).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

GUI=0
[[ "${1:-}" == "--gui" ]] && GUI=1

install_packages
if ((GUI)); then
    configure_and_build -DVEYKA_BUILD_TESTS=OFF
else
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja >/dev/null
    cmake --build "$BUILD_DIR" -j"$(nproc)" --target veyka-album veyka-site-sim
fi
BIN="$BUILD_DIR/bin"

# Start the simulator and read the port it picked.
PORT_FILE="$(mktemp)"
SITE_PID=""
trap '[[ -n "$SITE_PID" ]] && kill "$SITE_PID" 2>/dev/null; rm -f "$PORT_FILE"' EXIT
start_site_sim "$PORT_FILE" "$BIN/veyka-site-sim" --port 0 ||
    { echo "the demo site did not start" >&2; exit 1; }
HOST="$SITE_HOST"
echo "Demo album site at http://$HOST/"

if ((GUI)); then
    # --site points the window's album site (and its other outside hosts) at the demo site
    # for this run only; the account box already holds the demo account "tolen0812".
    "$BIN/VeykaAlbum" --site "$HOST"
    exit $?
fi

OUT="$ROOT/demo-downloads"
mkdir -p "$OUT"
echo "Downloading the demo account tolen0812 into $OUT/"
# The summary line "done: ..." ends the output and names the account folder.
"$BIN/veyka-album" --site "$HOST" --out "$OUT/" --mode steady tolen0812
