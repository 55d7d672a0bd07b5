#!/usr/bin/env bash
# Whole-program comparison of the window program (VeykaAlbum) against the command line
# (veyka-album) on the same loopback album site, the window mapped on a virtual display
# (Xvfb) under a window manager (openbox) and driven with xdotool like a user would.
#
#   bench/window.sh                       # RUNS=3 by default
#   RUNS=1 bench/window.sh
#   BIN=/path/to/build/bin bench/window.sh   # take the programs from there, build nothing
#   CASES=download bench/window.sh        # only the download case; "fetch" only the fetches
#   KEEP_SHOTS=1 bench/window.sh          # keep screenshots of every step (path printed)
#
# Environment: RUNS, CASES (all, download or fetch), BIN (a folder holding VeykaAlbum,
# veyka-album and veyka-site-sim; without it the script builds them in Release into
# BENCH_BUILD_DIR, default build-bench-gui), BENCH_DATA (default /tmp/veyka-bench-data, the
# folder tree of bench/compare.sh; kept between runs), JOBS (build jobs, default 2),
# FETCH_LIMIT and RUN_LIMIT (seconds a fetch or a download may take before the script gives
# up with a message, default 300 each), ACCOUNT_AT (where the account box is clicked, in
# pixels from the window's top left corner inside its frame, default 140,77: a fetch of the
# wrong account, reported as a wrong number of albums, means the page's layout moved it).
# PERF_OUT=FILE records the window's process with `perf record -g` over each download.
# BROWSER_FIRST=1 opens the tab "我的Veyka" (its browser) and goes back to the album tab
# before each download, as a user who looked around the site first: a web view, once shown,
# has Qt compose the whole window through OpenGL. TABS_AT gives where the two tabs are
# clicked, as ACCOUNT_AT (default 50,40,140,40).
#
# What is timed: the download from the key press on "开始下载" to the appearance of the
# run's end notice (its box comes just after the log line "run finished"); a fetch from the Enter in the account box to
# the log line "catalogue shown" (rows and thumbnails in place). Log lines and window-list
# changes are stamped with the monotonic clock as they arrive, by the driver itself.
#
# Beyond the project's packages it installs (apt-get) what driving a window needs: xvfb,
# openbox, xdotool, x11-utils (xprop), imagemagick (screenshots and the preview JPEGs of the
# data), time and python3.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BENCH_BUILD_DIR:-$ROOT/build-bench-gui}"
DATA="${BENCH_DATA:-/tmp/veyka-bench-data}"
RUNS="${RUNS:-3}"
JOBS="${JOBS:-2}"
CASES="${CASES:-all}"
FETCH_LIMIT="${FETCH_LIMIT:-300}"
RUN_LIMIT="${RUN_LIMIT:-300}"
case "$CASES" in all | download | fetch) ;; *) echo "CASES: all, download or fetch" >&2; exit 2 ;; esac

# --- packages -------------------------------------------------------------------------------
source "$ROOT/scripts/common.sh"
# A prebuilt tree still needs the libraries the programs run on, which this list holds too.
install_packages
extra_list="$(mktemp)"
printf '%s\n' xvfb openbox xdotool x11-utils imagemagick time python3 >"$extra_list"
install_packages "$extra_list"
rm -f "$extra_list"

# --- build ----------------------------------------------------------------------------------
if [[ -n "${BIN:-}" ]]; then
    BIN="$(cd "$BIN" && pwd)"
else
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVEYKA_BUILD_TESTS=OFF >/dev/null
    cmake --build "$BUILD" -j"$JOBS" --target VeykaAlbum veyka-album veyka-site-sim
    BIN="$BUILD/bin"
fi
for program in VeykaAlbum veyka-album veyka-site-sim; do
    [[ -x "$BIN/$program" ]] || { echo "no $program in $BIN" >&2; exit 1; }
done

# --- data -----------------------------------------------------------------------------------
# "small" is the account of bench/compare.sh (one album of 2,000 pictures of 20 KB of random
# bytes; made here the same way when that script has not made it). "winalbums" holds 2,000
# albums of one real JPEG each (640 × 480) with a 160 × 120 JPEG as its small picture, so that
# the icon view has previews to decode and scale.
count_files() { find "$1" -type f -name '*.jpg' | wc -l; }
mkdir -p "$DATA"
if [[ ! -d "$DATA/small/album" || $(count_files "$DATA/small/album") -ne 2000 ]]; then
    echo "Making the account small in $DATA ..."
    rm -rf "$DATA/small"
    python3 - "$DATA" <<'PY'
import os, sys
folder = os.path.join(sys.argv[1], "small", "album")
os.makedirs(folder, exist_ok=True)
for i in range(1, 2001):
    with open(os.path.join(folder, "%05d.jpg" % i), "wb") as f:
        f.write(os.urandom(20 * 1024))
PY
fi
if [[ ! -f "$DATA/.complete-window" ]]; then
    echo "Making the account winalbums in $DATA ..."
    rm -rf "$DATA/winalbums"
    seed="$(mktemp -d)"
    /usr/bin/convert -size 640x480 plasma:fractal -quality 85 "$seed/full.jpg"
    /usr/bin/convert "$seed/full.jpg" -resize 160x120 -quality 85 "$seed/small.jpg"
    python3 - "$DATA/winalbums" "$seed" <<'PY'
import os, shutil, sys
root, seed = sys.argv[1], sys.argv[2]
for n in range(1, 2001):
    folder = os.path.join(root, "album%04d" % n)
    os.makedirs(os.path.join(folder, "small"))
    shutil.copyfile(os.path.join(seed, "full.jpg"), os.path.join(folder, "00001.jpg"))
    shutil.copyfile(os.path.join(seed, "small.jpg"), os.path.join(folder, "small", "00001.jpg"))
PY
    rm -rf "$seed"
    touch "$DATA/.complete-window"
fi

# --- processes: the work folder and what is started, all ended on exit ------------------------
WORK="$(mktemp -d /tmp/veyka-window.XXXXXX)"
SIM_PID=""
DRIVER_PID=""
XVFB_PID=""
WM_PID=""
cleanup() {
    [[ -n "$DRIVER_PID" ]] && kill "$DRIVER_PID" 2>/dev/null
    # The driver ends the windows it starts (their whole process groups); a window left over
    # by a driver that was itself killed is ended by its recorded group.
    if [[ -f "$WORK/window.pgid" ]]; then
        kill -- "-$(cat "$WORK/window.pgid")" 2>/dev/null || true
    fi
    [[ -n "$WM_PID" ]] && kill "$WM_PID" 2>/dev/null
    [[ -n "$XVFB_PID" ]] && kill "$XVFB_PID" 2>/dev/null
    [[ -n "$SIM_PID" ]] && kill "$SIM_PID" 2>/dev/null
    wait 2>/dev/null
    if [[ -n "${KEEP_SHOTS:-}" && -d "$WORK/shots" ]]; then
        local kept
        kept="$(mktemp -d /tmp/veyka-window-shots.XXXXXX)"
        cp -r "$WORK/shots/." "$kept/"
        echo "screenshots kept in $kept" >&2
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# The simulator serves the pictures itself: both sides meet the same server on the same
# machine, whose CPU they share with it.
start_site_sim "$WORK/sim.log" "$BIN/veyka-site-sim" --port 0 --root "$DATA" || {
    cat "$WORK/sim.log" >&2
    echo "the simulator did not start" >&2
    exit 1
}
SIM_PID=$SITE_PID
SIM=$SITE_HOST

# Xvfb picks a free display itself and names it on the descriptor given.
Xvfb -displayfd 9 -screen 0 1600x1000x24 -nolisten tcp 9>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 100); do
    [[ -s "$WORK/display" ]] && break
    sleep 0.1
done
[[ -s "$WORK/display" ]] || { cat "$WORK/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(tr -dc 0-9 <"$WORK/display")"
openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
WM_PID=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
    { cat "$WORK/openbox.log" >&2; echo "openbox did not start" >&2; exit 1; }

# --- the driver -----------------------------------------------------------------------------
cat >"$WORK/drive.py" <<'PY'
"""Drives the window and the command line side by side and prints the table."""
import os, re, shutil, signal, statistics, subprocess, sys, threading, time

WORK, BIN, SIM, RUNS, CASES = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
FETCH_LIMIT, RUN_LIMIT = float(sys.argv[6]), float(sys.argv[7])
SHOTS = os.path.join(WORK, "shots")
os.makedirs(SHOTS, exist_ok=True)
CLOCK_TICK = os.sysconf("SC_CLK_TCK")
ACCOUNT_AT = os.environ.get("ACCOUNT_AT", "140,77").split(",")
PERF_OUT = os.environ.get("PERF_OUT", "")
BROWSER_FIRST = os.environ.get("BROWSER_FIRST", "") == "1"
TABS_AT = os.environ.get("TABS_AT", "50,40,140,40").split(",")
HINT = " (was the account typed elsewhere? ACCOUNT_AT; KEEP_SHOTS=1 keeps the screenshots)"


class Failure(Exception):
    pass


def x(*args, limit=20.0):
    """One xdotool call; a call that hangs (e.g. --sync on a window that never comes) fails."""
    try:
        done = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=limit)
    except subprocess.TimeoutExpired:
        raise Failure("xdotool %s: no answer within %.0f s" % (" ".join(args), limit))
    return done.stdout.split()


shot_number = 0


def shot(name):
    global shot_number
    shot_number += 1
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, "%02d-%s.png" % (shot_number, name))],
                   capture_output=True, timeout=30)


class Stamped:
    """The lines of a pipe, each with the monotonic time of its arrival."""

    def __init__(self, stream, echo=None):
        self.lines = []
        self.cond = threading.Condition()
        self.echo = echo
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            now = time.monotonic()
            line = raw.decode("utf-8", "replace").rstrip("\n")
            if self.echo:
                self.echo.write("%.3f %s\n" % (now, line))
                self.echo.flush()
            with self.cond:
                self.lines.append((now, line))
                self.cond.notify_all()
        with self.cond:
            self.lines.append((time.monotonic(), None))
            self.cond.notify_all()

    def mark(self):
        with self.cond:
            return len(self.lines)

    def wait(self, pattern, since, limit, what):
        """The first line from index `since` on that matches: (time, match, index)."""
        deadline = time.monotonic() + limit
        with self.cond:
            i = since
            while True:
                while i < len(self.lines):
                    t, line = self.lines[i]
                    if line is None:
                        raise Failure("%s: the window ended" % what)
                    m = re.search(pattern, line)
                    if m:
                        return t, m, i
                    i += 1
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Failure("%s: not within %.0f s" % (what, limit))
                self.cond.wait(left)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICK  # utime, stime


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise Failure("no VmRSS for %d" % pid)


class Window:
    """One window program from a portable copy of its own: settings, history and cache
    beside the executable, so nothing of the user's or of another run is read."""

    def __init__(self, name, viewstyle, out):
        self.dir = os.path.join(WORK, name)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        exe = os.path.join(self.dir, "VeykaAlbum")
        shutil.copy2(os.path.join(BIN, "VeykaAlbum"), exe)
        with open(os.path.join(self.dir, "VeykaAlbum.cfg"), "w") as f:
            # downstyle 2: direct mode, as the command line's --mode direct.
            f.write("[main]\nviewstyle=%d\ndownstyle=2\ndownjobs=16\nneedno=1\ndupfilter=0\n"
                    "showedtmsg=0\nsavepath=%s\n" % (viewstyle, out))
        env = dict(os.environ, QT_LOGGING_RULES="veyka.album.info=true",
                   QTWEBENGINE_DISABLE_SANDBOX="1", QT_QPA_PLATFORM="xcb")
        self.log = open(os.path.join(self.dir, "stderr.log"), "w")
        self.proc = subprocess.Popen([exe, "--site", SIM], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env,
                                     start_new_session=True)
        with open(os.path.join(WORK, "window.pgid"), "w") as f:
            f.write(str(self.proc.pid))
        self.err = Stamped(self.proc.stderr, self.log)
        # Every change of the window manager's list of windows, stamped: the end notice's
        # arrival is read from here.
        # (stdbuf: xprop's output to a pipe would otherwise wait in its buffer.)
        self.spy = subprocess.Popen(["stdbuf", "-oL", "xprop", "-root", "-spy", "_NET_CLIENT_LIST"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.clients = Stamped(self.spy.stdout)
        self.find("the window did not appear")
        x("windowactivate", "--sync", self.wid)

    def find(self, failure):
        found = x("search", "--sync", "--onlyvisible", "--pid", str(self.proc.pid),
                  "--name", "Veyka", limit=60)
        if not found:
            raise Failure(failure)
        self.wid = found[0]

    def close(self):
        for p in (self.spy, self.proc):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM) if p is self.proc else p.terminate()
                except ProcessLookupError:
                    pass
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)  # the web engine's helpers
        except ProcessLookupError:
            pass
        self.spy.wait()
        self.log.close()
        os.unlink(os.path.join(WORK, "window.pgid"))

    def focus_account(self):
        # Widgets inside a Qt window have no X window of their own: the account box is
        # clicked at its place in the window (ACCOUNT_AT, pixels from the window's top left
        # corner inside its frame; the top row of the page does not move when the window is
        # resized). Which widget has the focus at start is no part of the program's promise.
        x("windowactivate", "--sync", self.wid)
        x("mousemove", "--window", self.wid, *ACCOUNT_AT, "click", "1")

    def type_account(self, account):
        self.focus_account()
        x("key", "--clearmodifiers", "ctrl+a")
        x("type", "--delay", "5", account)

    def fetch(self, account):
        """Seconds from the Enter in the account box to "catalogue shown"."""
        self.type_account(account)
        since = self.err.mark()
        start = time.monotonic()
        x("key", "Return")
        end, m, _ = self.err.wait(r"catalogue shown: (\d+) albums", since, FETCH_LIMIT,
                               "fetch of " + account)
        return end - start, int(m.group(1))

    def download(self):
        """Seconds and CPU seconds from the key press on "开始下载" to the end notice."""
        if BROWSER_FIRST:
            x("windowactivate", "--sync", self.wid)
            x("mousemove", "--window", self.wid, *TABS_AT[:2], "click", "1")
            time.sleep(2)  # the portal drawn
            shot("browser-tab")
            # Qt made the window's X window again for the new composition.
            self.find("the window did not come back after its browser tab")
            x("mousemove", "--window", self.wid, *TABS_AT[2:], "click", "1")
            time.sleep(0.5)
        # From the account box the tab order goes to "获取相册", then to "开始下载"; a
        # space presses the focused button.
        self.focus_account()
        x("key", "Tab", "Tab")
        shot("before-start")
        since_err = self.err.mark()
        since_clients = self.clients.mark()
        cpu0 = cpu_seconds(self.proc.pid)
        perf = None
        if PERF_OUT:
            perf = subprocess.Popen(["perf", "record", "-q", "-F", "4000", "-g", "-p",
                                     str(self.proc.pid), "-o", PERF_OUT],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.5)
        start = time.monotonic()
        x("key", "space")
        # The notice is a box of the window's own (its caption is the program's name); its
        # first appearance in the window manager's list ends the run's timing.
        deadline = start + RUN_LIMIT
        box = None
        since = since_clients
        while box is None:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure("download: no end notice within %.0f s" % RUN_LIMIT)
            _, _, seen = self.clients.wait(r"window id", since, left, "download's end notice")
            since = seen + 1
            for wid in x("search", "--onlyvisible", "--pid", str(self.proc.pid),
                         "--name", "^VeykaAlbum$"):
                if wid != self.wid:
                    box = wid
        # The earliest list that holds the box is its arrival.
        hexid = "0x%x" % int(box)
        end = next(t for t, line in self.clients.lines[since_clients:]
                   if line and re.search(r"\b%s\b" % hexid, line))
        cpu = cpu_seconds(self.proc.pid) - cpu0
        if perf:
            perf.send_signal(signal.SIGINT)
            perf.wait()
        print("  window: end notice %.2f s after the key press (seen by the driver at %.2f s)"
              % (end - start, time.monotonic() - start), file=sys.stderr)
        shot("end-notice")
        x("windowactivate", "--sync", box)
        x("key", "Return")
        self.err.wait(r"run finished", since_err, 30, "run finished after the notice")
        return end - start, cpu


def run_cli(args, limit):
    """Wall seconds (monotonic, as for the window) and CPU seconds (/usr/bin/time)."""
    timing = os.path.join(WORK, "cli-time.txt")
    start = time.monotonic()
    try:
        done = subprocess.run(["/usr/bin/time", "-f", "%U %S", "-o", timing,
                               os.path.join(WORK, "cli", "veyka-album"), "--site", SIM, *args],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=limit)
    except subprocess.TimeoutExpired:
        raise Failure("veyka-album %s: not done within %.0f s" % (" ".join(args), limit))
    wall = time.monotonic() - start
    if done.returncode != 0:
        raise Failure("veyka-album %s: status %d: %s" % (" ".join(args), done.returncode,
                                                          done.stderr.decode(errors="replace")))
    with open(timing) as f:
        user, system = (float(v) for v in f.read().split()[-2:])
    return wall, user + system


def count_jpg(folder):
    return sum(1 for _, _, files in os.walk(folder) for name in files if name.endswith(".jpg"))


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    # The previous side's files written back during the next side's run would slow it.
    os.sync()
    return folder


os.makedirs(os.path.join(WORK, "cli"))
shutil.copy2(os.path.join(BIN, "veyka-album"), os.path.join(WORK, "cli", "veyka-album"))
figures = {}


def put(key, value):
    figures.setdefault(key, []).append(value)


def download_round():
    out = fresh(os.path.join(WORK, "out-cli"))
    wall, cpu = run_cli(["-q", "-j", "16", "--mode", "direct", "--numbering", "on",
                         "--skip-downloaded", "off", "--out", out + "/", "small"], RUN_LIMIT)
    if count_jpg(out) != 2000:
        raise Failure("veyka-album saved %d pictures, not 2,000" % count_jpg(out))
    put("dl_cli", wall)
    put("dl_cli_cpu", cpu)

    out = fresh(os.path.join(WORK, "out-window"))
    w = Window("window-download", 1, out)
    try:
        seconds, albums = w.fetch("small")
        if albums != 1:
            raise Failure("the window's catalogue of small holds %d albums, not 1%s" % (albums, HINT))
        wall, cpu = w.download()
    finally:
        w.close()
    if count_jpg(out) != 2000:
        raise Failure("the window saved %d pictures, not 2,000" % count_jpg(out))
    put("dl_win", wall)
    put("dl_win_cpu", cpu)


def fetch_round():
    wall, _ = run_cli(["-l", "winalbums"], FETCH_LIMIT)
    put("list_cli", wall)

    w = Window("window-icons", 0, fresh(os.path.join(WORK, "out-window")))
    try:
        time.sleep(3)  # the start's own work (the browser page's first load) settles
        shot("idle-icons")
        put("rss_idle", rss_kb(w.proc.pid))
        for n in (1, 2, 3):
            seconds, albums = w.fetch("winalbums")
            if albums != 2000:
                raise Failure("icon view shows %d albums, not 2,000%s" % (albums, HINT))
            put("icons_%d" % n, seconds)
            print("  window: icon view, fetch %d: %.2f s" % (n, seconds), file=sys.stderr)
            if n == 1:
                shot("icons-fetched")
                put("rss_first", rss_kb(w.proc.pid))
        put("rss_third", rss_kb(w.proc.pid))
    finally:
        w.close()

    wall, _ = run_cli(["-l", "winalbums"], FETCH_LIMIT)
    put("list_cli", wall)

    w = Window("window-details", 1, fresh(os.path.join(WORK, "out-window")))
    try:
        seconds, albums = w.fetch("winalbums")
        if albums != 2000:
            raise Failure("detail view shows %d albums, not 2,000%s" % (albums, HINT))
        put("details", seconds)
        shot("details-fetched")
    finally:
        w.close()


try:
    for run in range(1, RUNS + 1):
        if CASES in ("all", "download"):
            print("download round %d/%d ..." % (run, RUNS), file=sys.stderr)
            download_round()
        if CASES in ("all", "fetch"):
            print("fetch round %d/%d ..." % (run, RUNS), file=sys.stderr)
            fetch_round()
except Failure as failure:
    shot("failure")
    print("failed: %s" % failure, file=sys.stderr)
    sys.exit(1)


def med(key):
    return statistics.median(figures[key])


def cell(key, unit="s", scale=1.0, digits=2):
    values = [v * scale for v in figures[key]]
    return "%.*f %s (%.*f–%.*f)" % (digits, statistics.median(values), unit, digits, min(values),
                                     digits, max(values))


print()
print("The window against the command line: medians of %d alternated runs, min–max in"
      " brackets" % RUNS)
print()
print("| case | window | command line | ratio |")
print("|---|---|---|---|")
if "dl_win" in figures:
    print("| download, 2,000 × 20 KB, 16 jobs, wall | %s | %s | speed CLI time / window time %.2f |"
          % (cell("dl_win"), cell("dl_cli"), med("dl_cli") / med("dl_win")))
    print("| the same, CPU | %s | %s | CPU window / CLI %.2f |"
          % (cell("dl_win_cpu"), cell("dl_cli_cpu"), med("dl_win_cpu") / med("dl_cli_cpu")))
if "icons_1" in figures:
    print("| fetch of 2,000 albums, icon view (first fetch) | %s | %s (-l) | window / CLI %.1f |"
          % (cell("icons_1"), cell("list_cli"), med("icons_1") / med("list_cli")))
    print("| the same, second and third fetch | %s; %s | | |" % (cell("icons_2"), cell("icons_3")))
    print("| fetch of 2,000 albums, detail view | %s | %s (-l) | window / CLI %.1f |"
          % (cell("details"), cell("list_cli"), med("details") / med("list_cli")))
    print()
    print("| resident memory of the window (VmRSS), icon view | MB |")
    print("|---|---|")
    print("| idle, before any fetch | %s |" % cell("rss_idle", "MB", 1 / 1024, 1))
    grow1 = [b - a for a, b in zip(figures["rss_idle"], figures["rss_first"])]
    grow3 = [c - b for b, c in zip(figures["rss_first"], figures["rss_third"])]
    figures["grow1"], figures["grow3"] = grow1, grow3
    print("| after the first fetch − idle | %s |" % cell("grow1", "MB", 1 / 1024, 1))
    print("| after the third fetch − after the first | %s |" % cell("grow3", "MB", 1 / 1024, 1))
PY

# In the background, so that a signal to this script ends the driver and the window at once.
python3 "$WORK/drive.py" "$WORK" "$BIN" "$SIM" "$RUNS" "$CASES" "$FETCH_LIMIT" "$RUN_LIMIT" &
DRIVER_PID=$!
status=0
wait "$DRIVER_PID" || status=$?
DRIVER_PID=""
exit "$status"
