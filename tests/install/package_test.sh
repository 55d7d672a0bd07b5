#!/usr/bin/env bash
# Makes the two Debian packages from this build's programs, as scripts/package.sh does from
# a release build, and checks what they hold: which files each has, their dependencies (the
# command line's package pulls in no Qt library, neither directly nor through what it
# depends on, and its program loads none), the icons rendered from the program's drawing,
# and lintian's verdict on both, which must name no error and no warning; in a build with
# Debian's hardening flags, no hardening tag either.
# Skipped (77) where lintian or dpkg-dev is not installed.
#   package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
BUILD="$1"
SOURCE="$2"
if ! command -v lintian >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
    echo "lintian or dpkg-dev is not installed: skipped"
    exit 77
fi
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cpack --config "$BUILD/CPackConfig.cmake" -B "$WORK/package" >"$WORK/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$WORK/cpack.log")"
package_file() {
    local found=("$WORK/package/${1}_"*.deb)
    [[ -f "${found[0]}" ]] || fail "cpack made no package $1: $(ls "$WORK/package")"
    echo "${found[0]}"
}
CLI="$(package_file veyka-album)"
GUI="$(package_file veyka-album-gui)"
VERSION="$(dpkg-deb -f "$CLI" Version)"
[[ "$(dpkg-deb -f "$GUI" Version)" == "$VERSION" ]] || fail "the packages' versions differ"

# Each package's files, and none in both (dpkg would refuse the second package).
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort; }
files "$CLI" >"$WORK/cli.files"
files "$GUI" >"$WORK/gui.files"
common="$(comm -12 "$WORK/cli.files" "$WORK/gui.files")"
[[ -z "$common" ]] || fail "files in both packages: $common"
ID=example.veykasoft.VeykaAlbum
has() {
    local list="$1"
    shift
    for f in "$@"; do
        grep -qxF "$f" "$WORK/$list.files" || fail "$f is not in the $list package"
    done
}
has cli usr/bin/veyka-album usr/share/veyka-album/installed \
    usr/share/man/man1/veyka-album.1.gz usr/share/bash-completion/completions/veyka-album \
    usr/share/doc/veyka-album/copyright usr/share/doc/veyka-album/changelog.gz
has gui usr/bin/VeykaAlbum usr/share/man/man1/VeykaAlbum.1.gz \
    usr/share/doc/veyka-album-gui/copyright usr/share/doc/veyka-album-gui/changelog.gz \
    "usr/share/applications/$ID.desktop" "usr/share/metainfo/$ID.metainfo.xml" \
    "usr/share/icons/hicolor/scalable/apps/$ID.svg"

# Dependencies: the command line's come from its libraries alone; the window's name the
# command line of the same version and Qt's translations beside its own libraries.
QT_NAME='(^|[^a-z0-9])(lib)?qt[0-9]'
cli_depends="$(dpkg-deb -f "$CLI" Depends)"
gui_depends="$(dpkg-deb -f "$GUI" Depends)"
echo "veyka-album Depends: $cli_depends"
echo "veyka-album-gui Depends: $gui_depends"
for want in libc6 libcurl4 libsqlite3-0; do
    grep -qE "(^|, )$want( |,|$)" <<<"$cli_depends" ||
        fail "$want is not a dependency of veyka-album: $cli_depends"
done
if grep -qiE "$QT_NAME" <<<"$cli_depends"; then
    fail "veyka-album depends on Qt: $cli_depends"
fi
for want in "veyka-album (= $VERSION)" qt6-translations-l10n libqt6webenginewidgets6; do
    grep -qF "$want" <<<"$gui_depends" ||
        fail "$want is not a dependency of veyka-album-gui: $gui_depends"
done

# The command line's package alone, unpacked: its program loads no Qt library and runs.
ROOT="$WORK/root"
mkdir -p "$ROOT"
dpkg-deb -x "$CLI" "$ROOT/cli"
libs="$(env -u LD_LIBRARY_PATH ldd "$ROOT/cli/usr/bin/veyka-album")"
if grep -qiE "$QT_NAME" <<<"$libs"; then
    fail "the installed veyka-album loads Qt: $libs"
fi
grep -q 'libcurl' <<<"$libs" || fail "ldd shows no libraries of veyka-album: $libs"
HOME="$WORK/home" "$ROOT/cli/usr/bin/veyka-album" --version >"$WORK/version.out" 2>&1 ||
    fail "the unpacked veyka-album does not run: $(cat "$WORK/version.out")"

# Everything that installing veyka-album alone brings, as apt resolves it from the package
# lists: no Qt library. Where apt has no lists (never updated), that part is left out.
if apt-cache show libc6 >/dev/null 2>&1; then
    # Every name of every alternative: a closure without Qt holds whichever apt picks.
    names="$(tr ',|' '\n\n' <<<"$cli_depends" | sed 's/(.*)//; s/:any//; s/ //g' | grep .)"
    # shellcheck disable=SC2086 # one argument per package name
    apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
        --no-replaces --no-enhances $names 2>/dev/null | grep -v '^ ' | sort -u >"$WORK/closure"
    [[ -s "$WORK/closure" ]] || fail "apt-cache found nothing veyka-album depends on"
    qt="$(grep -iE "$QT_NAME" "$WORK/closure" || true)"
    [[ -z "$qt" ]] || fail "installing veyka-album pulls in Qt: $qt"
    echo "installing veyka-album alone brings $(wc -l <"$WORK/closure") packages, none of Qt"
else
    echo "apt has no package lists: the dependency closure is not checked"
fi

# Installed by dpkg into an empty root whose package database is a copy of this machine's,
# so that the libraries count as there: the command line alone installs; the window joins
# it without a file conflict; the command line cannot be removed from under the window; and
# purging both leaves nothing behind. dpkg's output is shown only when a step goes wrong.
TARGET="$WORK/target"
mkdir -p "$TARGET/var/lib/dpkg/info" "$TARGET/var/lib/dpkg/updates" "$TARGET/usr"
cp /var/lib/dpkg/status "$TARGET/var/lib/dpkg/status"
touch "$TARGET/var/lib/dpkg/available"
target_dpkg() {
    dpkg --root="$TARGET" --log="$WORK/dpkg.log" --force-not-root "$@" >>"$WORK/dpkg.out" 2>&1
}
target_files() {
    (cd "$TARGET" && find . -path ./var -prune -o -type f -print | sed 's|^\./||' | sort)
}
target_dpkg -i "$CLI" || fail "veyka-album does not install: $(tail -5 "$WORK/dpkg.out")"
[[ "$(target_files)" == "$(cat "$WORK/cli.files")" ]] ||
    fail "installing veyka-album put other files: $(target_files)"
target_dpkg -i "$GUI" || fail "veyka-album-gui does not install: $(tail -5 "$WORK/dpkg.out")"
if target_dpkg -r veyka-album || ! grep -q 'dependency problems' "$WORK/dpkg.out"; then
    fail "veyka-album was removed from under veyka-album-gui: $(tail -5 "$WORK/dpkg.out")"
fi
target_dpkg -P veyka-album-gui veyka-album || fail "the purge failed: $(tail -5 "$WORK/dpkg.out")"
[[ -z "$(target_files)" ]] || fail "the purge left: $(target_files)"
# Up to 2.12 one package veyka-album of the same version held both programs: made here from
# the two, as installed before. apt keeps it (same version) when the window's package comes,
# which must take the window's files over from it rather than stop at a file conflict.
SINGLE="$WORK/single"
mkdir -p "$SINGLE/DEBIAN"
dpkg-deb -x "$CLI" "$SINGLE"
dpkg-deb -x "$GUI" "$SINGLE"
dpkg-deb -e "$CLI" "$SINGLE/DEBIAN"
rm -f "$SINGLE/DEBIAN/md5sums"
dpkg-deb -b "$SINGLE" "$WORK/single.deb" >/dev/null
target_dpkg -i "$WORK/single.deb" || fail "the single package does not install"
target_dpkg -i "$GUI" ||
    fail "veyka-album-gui does not install over the single package: $(tail -5 "$WORK/dpkg.out")"
target_dpkg -P veyka-album-gui veyka-album || fail "the purge failed: $(tail -5 "$WORK/dpkg.out")"
[[ -z "$(target_files)" ]] || fail "the purge after the single package left: $(target_files)"

dpkg-deb -x "$GUI" "$ROOT/gui"
cmp -s "$ROOT/gui/usr/share/icons/hicolor/scalable/apps/$ID.svg" "$SOURCE/src/gui/res/VeykaAlbum.svg" ||
    fail "the scalable icon is not the program's drawing"
# The largest size is rendered from the drawing, not scaled up from a small picture.
if command -v rsvg-convert >/dev/null; then
    rsvg-convert -w 256 -h 256 -o "$WORK/256.png" "$SOURCE/src/gui/res/VeykaAlbum.svg"
    cmp -s "$WORK/256.png" "$ROOT/gui/usr/share/icons/hicolor/256x256/apps/$ID.png" ||
        fail "the 256 px icon is not the drawing rendered at 256 px"
fi

# lintian exits non-zero on what --fail-on names; its findings, down to the pedantic ones,
# are shown either way.
status=0
lintian --pedantic --info --fail-on error,warning --tag-display-limit 0 "$CLI" "$GUI" \
    >"$WORK/lintian.log" 2>&1 || status=$?
cat "$WORK/lintian.log"
((status == 0)) || fail "lintian found errors or warnings"
if grep -q '^VEYKA_DPKG_BUILDFLAGS:BOOL=ON$' "$BUILD/CMakeCache.txt" &&
    grep -q ' hardening-' "$WORK/lintian.log"; then
    fail "a build with Debian's hardening flags made programs without them"
fi
echo "package test passed: $(basename "$CLI") $(basename "$GUI")"
