#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed veyka-album against the
# demo site as a user with an empty home: every file the program keeps must land in the
# user's XDG folders and the pictures in the save folder, and nothing may change in the
# prefix.
#   install_test.sh BUILD_DIR SITE_SIM
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

BUILD="$1"
SIM="$2"
WORK="$(mktemp -d)"
SITE_PID=""
cleanup() {
    [[ -n "$SITE_PID" ]] && kill "$SITE_PID" 2>/dev/null && wait "$SITE_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

PREFIX="$WORK/prefix"
USER_HOME="$WORK/home"
mkdir -p "$USER_HOME"
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null

# What the install step gives.
expect=(
    bin/veyka-album
    share/veyka-album/installed
    share/man/man1/veyka-album.1.gz
    share/bash-completion/completions/veyka-album
    share/doc/veyka-album/copyright
    share/doc/veyka-album/changelog.gz
)
ID=example.veykasoft.VeykaAlbum
if [[ -e "$BUILD/bin/VeykaAlbum" ]]; then
    expect+=(bin/VeykaAlbum "share/applications/$ID.desktop" "share/metainfo/$ID.metainfo.xml"
        share/man/man1/VeykaAlbum.1.gz "share/icons/hicolor/scalable/apps/$ID.svg"
        share/doc/veyka-album-gui/copyright share/doc/veyka-album-gui/changelog.gz)
    for size in 48 128 256; do
        icon="share/icons/hicolor/${size}x${size}/apps/$ID.png"
        expect+=("$icon")
        # A PNG holds its width and height as big-endian words at bytes 16 and 20.
        [[ -f "$PREFIX/$icon" ]] || fail "$icon not installed"
        dims="$(od -An -tu1 -j16 -N8 "$PREFIX/$icon" | tr -s ' ' | sed 's/^ //')"
        want="0 0 $((size >> 8)) $((size & 255)) 0 0 $((size >> 8)) $((size & 255))"
        [[ "$dims" == "$want" ]] || fail "$icon is not ${size}x${size} (header: $dims)"
    done
fi
for f in "${expect[@]}"; do
    [[ -e "$PREFIX/$f" ]] || fail "$f not installed"
done
[[ -x "$PREFIX/bin/veyka-album" ]] || fail "bin/veyka-album is not executable"

listing() { (cd "$PREFIX" && find . -printf '%p %y %s %m %T@\n' | LC_ALL=C sort); }
listing >"$WORK/before"

# The demo site on a free loopback port.
start_site_sim "$WORK/sim.out" "$SIM" --port 0 || fail "the demo site did not start"
HOST="$SITE_HOST"

# A user with an empty home: the XDG variables unset, so their defaults under HOME count.
run() {
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_CONFIG_DIRS \
        HOME="$USER_HOME" "$@" </dev/null >>"$WORK/runs.out" 2>&1
}

CONFIG="$USER_HOME/.config/VeykaAlbum"
DATA="$USER_HOME/.local/share/VeykaAlbum"
CACHE="$USER_HOME/.cache/VeykaAlbum"
PICTURES="$USER_HOME/Pictures/VeykaAlbum"

# The settings are read from the config folder: they name the site and switch the
# history on, so no option of the run does either.
mkdir -p "$CONFIG"
printf '[main]\ndupfilter=1\n[hosts]\nalbumsite=%s\n' "$HOST" >"$CONFIG/VeykaAlbum.cfg"
run "$PREFIX/bin/veyka-album" --mode steady -q tolen0812 ||
    fail "the download run failed: $(cat "$WORK/runs.out")"

[[ -s "$DATA/VeykaAlbum.dwn" ]] || fail "no history in $DATA"
pictures="$(find "$PICTURES/tolen0812" -name '*.jpg' | wc -l)"
((pictures > 0)) || fail "no pictures in the default save folder $PICTURES"
grep -q "$PICTURES/tolen0812" "$WORK/runs.out" || fail "the summary does not name $PICTURES"

# The export file without a name goes to the data folder.
run "$PREFIX/bin/veyka-album" -a 1 -e -q tolen0812 || fail "the export failed"
[[ -s "$DATA/迅雷下载地址列表.txt" ]] || fail "no export file in $DATA"

# Cache mode keeps its pictures in the cache folder.
mkdir -p "$WORK/cached"
run "$PREFIX/bin/veyka-album" -a 1 --mode cached --skip-downloaded off -o "$WORK/cached" \
    -q tolen0812 || fail "the cache-mode run failed"
[[ -n "$(ls -A "$CACHE/tmp/cache" 2>/dev/null)" ]] || fail "no cache entries in $CACHE/tmp/cache"

# XDG variables that are set are followed.
env XDG_DATA_HOME="$WORK/xdg-data" XDG_CONFIG_HOME="$USER_HOME/.config" HOME="$USER_HOME" \
    "$PREFIX/bin/veyka-album" -a 1 -e -q tolen0812 </dev/null >>"$WORK/runs.out" 2>&1 ||
    fail "the export with XDG_DATA_HOME failed"
[[ -s "$WORK/xdg-data/VeykaAlbum/迅雷下载地址列表.txt" ]] || fail "XDG_DATA_HOME not followed"

# Nothing new, gone or changed in the prefix.
listing >"$WORK/after"
diff "$WORK/before" "$WORK/after" >&2 || fail "the installed program changed its prefix"

# A settings file beside the installed programs makes them portable again.
cp "$CONFIG/VeykaAlbum.cfg" "$PREFIX/bin/VeykaAlbum.cfg"
run "$PREFIX/bin/veyka-album" -a 1 -e -q tolen0812 || fail "the portable export failed"
[[ -s "$PREFIX/bin/迅雷下载地址列表.txt" ]] || fail "a settings file beside the program did not make it portable"

echo "install test passed: $pictures pictures under $PICTURES"
