#!/usr/bin/env bash
# Makes the Debian package from this build's programs, as scripts/package.sh does from a
# release build, and checks what it holds: its dependencies, the icons rendered from the
# program's drawing, and lintian's verdict, which must name no error and no warning.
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
shopt -s nullglob
debs=("$WORK"/package/veyka-album_*.deb)
((${#debs[@]} == 1)) || fail "cpack made no package"
DEB="${debs[0]}"

depends="$(dpkg-deb -f "$DEB" Depends)"
grep -qE '(^|, )qt6-translations-l10n(,|$)' <<<"$depends" ||
    fail "qt6-translations-l10n is not a dependency: $depends"
grep -q 'libc6' <<<"$depends" || fail "the libraries' dependencies are missing: $depends"

ROOT="$WORK/root"
dpkg-deb -x "$DEB" "$ROOT"
ID=example.veykasoft.VeykaAlbum
for f in usr/share/doc/veyka-album/copyright usr/share/doc/veyka-album/changelog.gz \
    usr/share/man/man1/veyka-album.1.gz usr/share/man/man1/VeykaAlbum.1.gz \
    "usr/share/icons/hicolor/scalable/apps/$ID.svg"; do
    [[ -f "$ROOT/$f" ]] || fail "$f is not in the package"
done
cmp -s "$ROOT/usr/share/icons/hicolor/scalable/apps/$ID.svg" "$SOURCE/src/gui/res/VeykaAlbum.svg" ||
    fail "the scalable icon is not the program's drawing"
# The largest size is rendered from the drawing, not scaled up from a small picture.
if command -v rsvg-convert >/dev/null; then
    rsvg-convert -w 256 -h 256 -o "$WORK/256.png" "$SOURCE/src/gui/res/VeykaAlbum.svg"
    cmp -s "$WORK/256.png" "$ROOT/usr/share/icons/hicolor/256x256/apps/$ID.png" ||
        fail "the 256 px icon is not the drawing rendered at 256 px"
fi

# lintian exits non-zero on what --fail-on names; its findings are shown either way.
status=0
lintian --fail-on error,warning --tag-display-limit 0 "$DEB" >"$WORK/lintian.log" 2>&1 || status=$?
cat "$WORK/lintian.log"
((status == 0)) || fail "lintian found errors or warnings"
echo "package test passed: $(basename "$DEB")"
